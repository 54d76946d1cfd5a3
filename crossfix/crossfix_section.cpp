// Section files of a project.
#include "crossfix/crossfix_io.h"
#include "sonarcore/qz_status.h"

// Sensor depths of projects older than 3.08 come from the section swath
// files; until sections can be loaded they stay as read (zero).
extern "C" int crossfix_fix_section_sensordepth(int verbose, crfx_project *project, int *error) {
  (void)verbose;
  (void)project;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
