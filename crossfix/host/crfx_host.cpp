// Runs steps of the navigation-adjustment logic from the command line,
// without windows: crfx_host [-V] step... where a step is
//   new <project>             create a project (default parameters)
//   open <project>            open a project as the program's main window does
//   init [option...] --       the program's command line
//   import <path> <format>    import a file (format > 0) or datalist (-1)
//   findcrossings             search for crossings
//   invert                    run the navigation inversion
//   autopick [0|1]            pick ties automatically (1: with z)
//   autosetsvs                survey-versus-survey vertical offsets
//   fixednav <survey>         select a survey and give its files fixed
//                             navigation, as the survey list and menu do
//   zerozoffsets              zero the vertical offsets of listed ties
//   applynav                  write the adjusted navigation
//   updategrid                remake the adjusted grid
//   summary                   print the project's counts on standard output
// Messages go to standard error and the project log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "sonarcore/qz_status.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: crfx_host [-V] {new <project> | open <project> | import <path> <format> | findcrossings | invert | "
               "autopick [0|1] | autosetsvs | fixednav <survey> | zerozoffsets | "
               "applynav | updategrid | init [option...] -- | summary}...\n");
  return 2;
}

void summary() {
  const crfx_project &p = crfx.project;
  std::printf("project %s open %d\n", p.name, p.open);
  std::printf("files %d surveys %d sections", p.num_files, p.num_surveys);
  int sections = 0;
  for (int i = 0; i < p.num_files; ++i) sections += p.files[i].num_sections;
  std::printf(" %d pings %d snavs %d beams %d\n", sections, p.num_pings, p.num_snavs, p.num_beams);
  std::printf("crossings %d good %d true %d analyzed %d\n", p.num_crossings, p.num_goodcrossings,
              p.num_truecrossings, p.num_crossings_analyzed);
  for (int i = 0; i < p.num_files; ++i) {
    const crfx_file &f = p.files[i];
    std::printf("file %d format %d block %d sections %d pings %d snavs %d path %s\n", i, f.format, f.block,
                f.num_sections, f.num_pings, f.num_snavs, f.path);
  }
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    std::printf("crossing %d %d:%d %d:%d overlap %d true %d\n", i, c.file_id_1, c.section_1, c.file_id_2,
                c.section_2, c.overlap, c.truecrossing);
    for (int t = 0; t < c.num_ties; ++t)
      std::printf("tie %d %d status %d offsets %.3f %.3f %.3f\n", i, t, c.status, c.ties[t].offset_x_m,
                  c.ties[t].offset_y_m, c.ties[t].offset_z_m);
  }
}

}  // namespace

int main(int argc, char **argv) {
  crossfix_init_globals();
  // The crossing window's plot areas at start-up.
  const int cont[4] = {0, 600, 0, 600}, corr[4] = {0, 301, 0, 301}, zcorr[4] = {0, 300, 0, 60};
  crossfix_set_borders(cont, corr, zcorr);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    int error = 0;
    if (step == "-V") {
      crfx.crfx_verbose++;
    } else if (step == "new" && i + 1 < argc) {
      crfx_project &p = crfx.project;
      if (crossfix_new_project(crfx.crfx_verbose, argv[++i], p.section_length, p.section_soundings, p.cont_int,
                               p.col_int, p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                               &error) != QZ_SUCCESS) {
        std::fprintf(stderr, "crfx_host: new failed with error %d\n", error);
        status = 1;
        break;
      }
    } else if (step == "open" && i + 1 < argc) {
      if (crossfix_file_open(argv[++i]) != 1) {
        std::fprintf(stderr, "crfx_host: open failed\n");
        status = 1;
        break;
      }
    } else if (step == "init") {
      std::vector<char *> args = {const_cast<char *>("crossfix")};
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0) args.push_back(argv[++i]);
      if (i + 1 < argc) ++i;
      args.push_back(nullptr);
      if (crossfix_init(static_cast<int>(args.size()) - 1, args.data()) != 1) status = 1;
    } else if (step == "import" && i + 2 < argc) {
      const char *path = argv[++i];
      char *end = nullptr;
      const long format = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || format < -1 || format > 100000) return usage();
      crossfix_import_data(path, static_cast<int>(format));
    } else if (step == "findcrossings") {
      crossfix_findcrossings();
      crossfix_write_project(crfx.crfx_verbose, &crfx.project, &error);
    } else if (step == "invert") {
      crossfix_invertnav();
    } else if (step == "autopick") {
      int vertical = 0;
      if (i + 1 < argc && (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0))
        vertical = argv[++i][0] - '0';
      crfx.crfx_naverr_mode = 1;
      crossfix_autopick(vertical);
      crfx.crfx_naverr_mode = 0;
    } else if (step == "autosetsvs") {
      crfx.crfx_naverr_mode = 1;
      crossfix_autosetsvsvertical();
      crfx.crfx_naverr_mode = 0;
    } else if (step == "fixednav" && i + 1 < argc) {
      char *end = nullptr;
      const long survey = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || survey < 0 || survey > 100000) return usage();
      crfx.crfx_view_list = 0;
      crfx.crfx_survey_select = static_cast<int>(survey);
      crossfix_fixednav_file();
    } else if (step == "zerozoffsets") {
      crossfix_zerozoffsets();
    } else if (step == "applynav") {
      if (crossfix_applynav() != 1) status = 1;
    } else if (step == "updategrid") {
      if (crossfix_updategrid() != 1) status = 1;
    } else if (step == "colors") {
      std::printf("foreground %d background %d\n", crfx.crfx_color_foreground, crfx.crfx_color_background);
    } else if (step == "summary") {
      summary();
    } else {
      return usage();
    }
  }
  int error = 0;
  if (crfx.project.open) crossfix_close_project(crfx.crfx_verbose, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
  return status;
}
