// The interactive program's command line and the creation and opening of
// projects from its main window.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"

namespace {

// Reads the command line and creates or opens a project. Both entry points refuse when a project
// is already open, split the given path into directory and name, and check the home file and data
// directory on disk before touching the shared project. They then diverge: a new project is
// written first and held afterwards, while an existing one is held before it is read. Success ends
// with the plot callbacks registered and the log file reported; a refusal is shown, logged and
// returned as 0.
constexpr const char *kProgram = "crossfix";
constexpr const char *kUsage = "crossfix [-Iproject -V -H]";
constexpr const char *kHelp = "crossfix is an interactive navigation adjustment package for swath sonar data.\n";

// A refusal: three lines in the error dialog, the first two in the info
// list with the user line; the project stays closed.
int refuse(const char *line1, const std::string &line2, const char *line3 = " ") {
  do_error_show(line1, line2.c_str(), line3);
  const std::string text = std::string(line1) + "\n > " + line2 + "\n";
  do_info_append(text.c_str(), 1);
  // Returns the failure value itself, so callers can end with "return refuse(...)".
  return 0;
}

// The name of a project path: after the last "/", without ".cxh". Works on
// a copy, so a caller's constant text is never touched.
std::string project_name(const std::string &given, std::string &dir) {
  // dir keeps its trailing slash, so dir + name rebuilds the path. "/data/a.b/line.cxh" gives
  // "/data/a.b/" and "line"; "/data/" gives an empty name, which the callers refuse.
  const size_t slash = given.rfind('/');
  dir = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
  // The suffix alone leaves no name.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".cxh") == 0) name.resize(name.size() - 4);
  return name;
}

void register_handlers(crfx_project &p) {
  int error = 0;
  // Hands the contouring side the callbacks that record strokes into the current contour list.
  crossfix_set_plot_functions(crfx.crfx_verbose, &p, crossfix_plot, crossfix_newpen, crossfix_setline,
                              crossfix_justify_string, crossfix_plot_string, &error);
}

}  // namespace

// Returns 1 when the project is created and 0 otherwise. The function-level try keeps exceptions
// from reaching C callers.
extern "C" int crossfix_file_new(const char *projectname) try {
  crfx_project &p = crfx.project;
  const char *title = "Unable to create new project!";
  if (p.open) return refuse(title, "Project " + std::string(p.name), "is already open.");
  std::string dir;
  const std::string given = projectname != nullptr ? projectname : "";
  const std::string name = project_name(given, dir);
  // The length is checked on the path as given, suffix included, before it goes any further.
  if (name.empty() || given.size() >= CRFX_TEXT) return refuse(title, "No project name was provided.");
  const std::string home = dir + name + ".cxh", datadir = dir + name + ".dir";
  const bool home_exists = crossfix::exists(home.c_str()), dir_exists = crossfix::exists(datadir.c_str());
  // Either one existing is enough to refuse, so a new project never takes over files already
  // there.
  if (home_exists) return refuse(title, "Home file already exists.", dir_exists ? "Data directory already exists." : " ");
  if (dir_exists) return refuse(title, "Data directory already exists.");
  int error = 0;
  if (crossfix_new_project(crfx.crfx_verbose, (dir + name).c_str(), p.section_length, p.section_soundings, p.cont_int,
                           p.col_int, p.tick_int, p.label_int, p.decimation, 3.0, 5.0, &p, &error) != QZ_SUCCESS) {
    // Tells how far the failed call got: the directory was absent a moment ago, so finding it now
    // means the failure came after its creation.
    const bool made_dir = crossfix::exists(datadir.c_str());
    int e = 0;
    crossfix_close_project(crfx.crfx_verbose, &p, &e);
    return refuse(title, made_dir ? "Error writing data." : "Error creating data directory.");
  }
  // Can't be done earlier, as the data directory to hold did not exist until the project was
  // created.
  if (!crossfix::hold_project(p.datadir, p)) {
    int e = 0;
    crossfix_close_project(crfx.crfx_verbose, &p, &e);
    return refuse(title, "Project " + name, "is open in another session.");
  }
  register_handlers(p);
  char text[3 * CRFX_TEXT];
  std::snprintf(text, sizeof(text), "New project initialized: %s\n > Project home: %s\n", p.name, p.home);
  do_info_append(text, 1);
  if (p.logfp != nullptr)
    std::snprintf(text, sizeof(text), "Log file %s/log.txt opened\n", p.datadir);
  else
    std::snprintf(text, sizeof(text), "Unable to open log file %s/log.txt\n", p.datadir);
  do_info_append(text, 1);
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Returns 1 or the grid update's result on success, and 0 on refusal or failure.
extern "C" int crossfix_file_open(const char *projectname) try {
  crfx_project &p = crfx.project;
  const char *title = "Unable to open project!";
  if (p.open) return refuse(title, "Project " + std::string(p.name), "is already open.");
  std::string dir;
  const std::string given = projectname != nullptr ? projectname : "";
  const std::string name = project_name(given, dir);
  if (name.empty() || given.size() >= CRFX_TEXT) return refuse(title, "No project name was provided.");
  const std::string shortened = dir + name;
  // A scratch project for deriving the paths, so that failed checks leave the shared one
  // untouched.
  crfx_project names{};
  crossfix_project_reset(names);
  if (!crossfix::derive_names(shortened.c_str(), names)) return refuse(title, "No project name was provided.");
  std::fprintf(stderr, "\nOpening Crossfix project:\n\tname:%s\n\tpath:%s\n\thome:%s\n\tdatadir:%s\n", names.name,
               names.path, names.home, names.datadir);
  const bool home_exists = crossfix::exists(names.home), dir_exists = crossfix::exists(names.datadir);
  if (!home_exists) return refuse(title, "Home file does not exist.", !dir_exists ? "Data directory does not exist." : " ");
  if (!dir_exists) return refuse(title, "Data directory does not exist.");

  // Held before it is read: another session's later save would otherwise
  // be lost under this one's, or its imports' section files taken over.
  if (!crossfix::hold_project(names.datadir, p)) return refuse(title, "Project " + name, "is open in another session.");
  int error = 0;
  const bool read = crossfix_read_project(crfx.crfx_verbose, shortened.c_str(), &p, &error) == QZ_SUCCESS;
  if (read) {
    // Returns every crossing to its unanalysed state and zeroes the tallies with it, so that the
    // counts still agree with the list.
    if (crfx.crfx_reset_crossings && p.num_crossings > 0) {
      for (int i = 0; i < p.num_crossings; ++i) {
        p.crossings[i].status = CRFX_CROSSING_UNSET;
        p.crossings[i].num_ties = 0;
      }
      p.num_crossings_analyzed = p.num_truecrossings_analyzed = p.num_ties = 0;
      p.inversion_status = CRFX_MODEL_NONE;
      p.grid_status = CRFX_MODEL_OUTOFDATE;
    }
    // Separate from the block above because the offsets must be cleared even when the project has
    // no crossings. All CRFX_SNAV_NUM slots are zeroed, not just those in use.
    if (crfx.crfx_reset_crossings)
      for (int f = 0; f < p.num_files; ++f)
        for (int s = 0; s < p.files[f].num_sections; ++s) {
          crfx_section &sec = p.files[f].sections[s];
          for (int k = 0; k < CRFX_SNAV_NUM; ++k)
            sec.snav_lon_offset[k] = sec.snav_lat_offset[k] = sec.snav_z_offset[k] = 0.0;
        }
  }
  register_handlers(p);
  if (!read) {
    // A separate error variable keeps the closing call from overwriting the read's own result.
    int e = 0;
    crossfix_close_project(crfx.crfx_verbose, &p, &e);
    return refuse(title, "Error reading data.");
  }
  char text[3 * CRFX_TEXT];
  if (p.logfp != nullptr)
    std::snprintf(text, sizeof(text), "Log file %s/log.txt opened\n", p.datadir);
  else
    std::snprintf(text, sizeof(text), "Unable to open log file %s/log.txt\n", p.datadir);
  do_info_append(text, 1);
  // A project without its topography grid gets one now, and the outcome of that step becomes the
  // return value.
  if (!crossfix::exists((std::string(p.datadir) + "/ProjectTopoAdj.grd").c_str())) return crossfix_updategrid();
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Must run after crossfix_init_globals, which resets the colours and the crossing reset flag and
// would undo -D and -R. Returns 1 when no project is named, otherwise the result of opening it.
extern "C" int crossfix_init(int argc, char **argv) {
  bool help = false;
  std::string project;
  // Silences getopt's own messages; the default case prints the usage instead.
  opterr = 0;
  optind = 0;  // 0: a full restart of the scanner, whatever an earlier parse left
  for (int c; (c = getopt(argc, argv, "VvHhDdI:i:Rr")) != -1;) {
    switch (c) {
      case 'V':
      case 'v': crfx.crfx_verbose++; break;
      case 'H':
      case 'h': help = true; break;
      case 'D':
      case 'd':
        crfx.crfx_color_foreground = 0;
        crfx.crfx_color_background = 1;
        break;
      case 'I':
      case 'i': project = optarg; break;  // the whole argument: a path may hold blanks
      case 'R':
      // Just a flag here. The project is opened after all options are parsed, so -R works before
      // or after -I.
      case 'r': crfx.crfx_reset_crossings = 1; break;
      default:
        std::fprintf(stderr, "usage: %s\n", kUsage);
        std::fprintf(stderr, "\nProgram <%s> Terminated\n", kProgram);
        std::exit(9);
    }
  }
  if (crfx.crfx_verbose == 1 || help) {
    std::fprintf(stderr, "\nProgram %s\n", kProgram);
    std::fprintf(stderr, "QZ-suite Version %s\n", QZ_VERSION);
  }
  if (help) {
    std::fprintf(stderr, "\n%s\n", kHelp);
    std::fprintf(stderr, "\nusage: %s\n", kUsage);
    std::exit(crfx.crfx_error);
  }
  int status = 1;
  if (!project.empty()) {
    status = crossfix_file_open(project.c_str());
    // Refreshed even after a failed open, so the list shows the state that is really there.
    do_status_list_update();
  }
  return status;
}
