// Helpers of the format info and register functions.
#include "sonarcore/io/qz_format_attributes.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace qz {
namespace {

void bounded_copy(char *dst, const char *src, size_t bound) {
  if (dst == nullptr) return;
  std::strncpy(dst, src != nullptr ? src : "", bound - 1);
  dst[bound - 1] = '\0';
}

}  // namespace

int format_info(const FormatAttributes &a, QZR_INFO_PARAMS) {
  char function[64];
  std::snprintf(function, sizeof(function), "qzr_info_");
  for (size_t i = std::strlen(function), j = 0; a.format_name[j] != '\0' && i < sizeof(function) - 1; i++, j++) {
    function[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(a.format_name[j])));
    function[i + 1] = '\0';
  }
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", function);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  }
  *system = a.system;
  *beams_bath_max = a.beams_bath_max;
  *beams_amp_max = a.beams_amp_max;
  *pixels_ss_max = a.pixels_ss_max;
  bounded_copy(format_name, a.format_name, QZ_NAME_LENGTH);
  bounded_copy(system_name, a.system_name, QZ_NAME_LENGTH);
  bounded_copy(format_description, a.format_description, QZ_DESCRIPTION_LENGTH);
  *numfile = a.numfile;
  *filetype = a.filetype;
  *variable_beams = a.variable_beams;
  *traveltime = a.traveltime;
  *beam_flagging = a.beam_flagging;
  *platform_source = a.platform_source;
  *nav_source = a.nav_source;
  *sensordepth_source = a.sensordepth_source;
  *heading_source = a.heading_source;
  *attitude_source = a.attitude_source;
  *svp_source = a.svp_source;
  *beamwidth_xtrack = a.beamwidth_xtrack;
  *beamwidth_ltrack = a.beamwidth_ltrack;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", function);
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       system:             %d\n", *system);
    std::fprintf(stderr, "dbg2       beams_bath_max:     %d\n", *beams_bath_max);
    std::fprintf(stderr, "dbg2       beams_amp_max:      %d\n", *beams_amp_max);
    std::fprintf(stderr, "dbg2       pixels_ss_max:      %d\n", *pixels_ss_max);
    std::fprintf(stderr, "dbg2       format_name:        %s\n", a.format_name);
    std::fprintf(stderr, "dbg2       system_name:        %s\n", a.system_name);
    std::fprintf(stderr, "dbg2       format_description: %s\n", a.format_description);
    std::fprintf(stderr, "dbg2       numfile:            %d\n", *numfile);
    std::fprintf(stderr, "dbg2       filetype:           %d\n", *filetype);
    std::fprintf(stderr, "dbg2       variable_beams:     %d\n", *variable_beams);
    std::fprintf(stderr, "dbg2       traveltime:         %d\n", *traveltime);
    std::fprintf(stderr, "dbg2       beam_flagging:      %d\n", *beam_flagging);
    std::fprintf(stderr, "dbg2       platform_source:    %d\n", *platform_source);
    std::fprintf(stderr, "dbg2       nav_source:         %d\n", *nav_source);
    std::fprintf(stderr, "dbg2       sensordepth_source: %d\n", *sensordepth_source);
    std::fprintf(stderr, "dbg2       heading_source:     %d\n", *heading_source);
    std::fprintf(stderr, "dbg2       attitude_source:    %d\n", *attitude_source);
    std::fprintf(stderr, "dbg2       svp_source:         %d\n", *svp_source);
    std::fprintf(stderr, "dbg2       beamwidth_xtrack:   %f\n", *beamwidth_xtrack);
    std::fprintf(stderr, "dbg2       beamwidth_ltrack:   %f\n", *beamwidth_ltrack);
    std::fprintf(stderr, "dbg2       error:              %d\n", *error);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:  %d\n", QZ_SUCCESS);
  }
  return QZ_SUCCESS;
}

int register_attributes(int verbose, void *sonarcore_ptr, InfoFunction info, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  return info(verbose, &d->system, &d->beams_bath_max, &d->beams_amp_max, &d->pixels_ss_max, d->format_name,
              d->system_name, d->format_description, &d->numfile, &d->filetype, &d->variable_beams,
              &d->traveltime, &d->beam_flagging, &d->platform_source, &d->nav_source, &d->sensordepth_source,
              &d->heading_source, &d->attitude_source, &d->svp_source, &d->beamwidth_xtrack, &d->beamwidth_ltrack,
              error);
}

}  // namespace qz
