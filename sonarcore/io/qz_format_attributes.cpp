// Helpers of the format info and register functions.
#include "sonarcore/io/qz_format_attributes.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_trace.hpp"

namespace qz {
namespace {

// Accepts a null source as an empty text and skips a null destination. The whole field of bound
// bytes is written, padding included: an 8-character name in a 32-byte field is followed by 24
// zeros.
void bounded_copy(char *dst, const char *src, size_t bound) {
  if (dst == nullptr) return;
  std::strncpy(dst, src != nullptr ? src : "", bound - 1);
  dst[bound - 1] = '\0';
}

// One line per attribute, in the library's trace layout.
void list_attributes(const FormatAttributes &a) {
  // Prints without looking at the verbosity, so callers test for level 2 first. The three texts go
  // to %s and must not be null.
  std::fprintf(stderr, "dbg2       system:             %d\n", a.system);
  std::fprintf(stderr, "dbg2       beams_bath_max:     %d\n", a.beams_bath_max);
  std::fprintf(stderr, "dbg2       beams_amp_max:      %d\n", a.beams_amp_max);
  std::fprintf(stderr, "dbg2       pixels_ss_max:      %d\n", a.pixels_ss_max);
  std::fprintf(stderr, "dbg2       format_name:        %s\n", a.format_name);
  std::fprintf(stderr, "dbg2       system_name:        %s\n", a.system_name);
  std::fprintf(stderr, "dbg2       format_description: %s\n", a.format_description);
  std::fprintf(stderr, "dbg2       numfile:            %d\n", a.numfile);
  std::fprintf(stderr, "dbg2       filetype:           %d\n", a.filetype);
  std::fprintf(stderr, "dbg2       variable_beams:     %d\n", a.variable_beams);
  std::fprintf(stderr, "dbg2       traveltime:         %d\n", a.traveltime);
  std::fprintf(stderr, "dbg2       beam_flagging:      %d\n", a.beam_flagging);
  std::fprintf(stderr, "dbg2       platform_source:    %d\n", a.platform_source);
  std::fprintf(stderr, "dbg2       nav_source:         %d\n", a.nav_source);
  std::fprintf(stderr, "dbg2       sensordepth_source: %d\n", a.sensordepth_source);
  std::fprintf(stderr, "dbg2       heading_source:     %d\n", a.heading_source);
  std::fprintf(stderr, "dbg2       attitude_source:    %d\n", a.attitude_source);
  std::fprintf(stderr, "dbg2       svp_source:         %d\n", a.svp_source);
  std::fprintf(stderr, "dbg2       beamwidth_xtrack:   %f\n", a.beamwidth_xtrack);
  std::fprintf(stderr, "dbg2       beamwidth_ltrack:   %f\n", a.beamwidth_ltrack);
}

// The descriptor's attributes as a row, for the listing.
FormatAttributes attributes_of(const qz_io_descriptor &d) {
  // Filled by position, so the order must follow the members of FormatAttributes, where the
  // description comes last; in the info parameter list it comes third among the texts, ahead of
  // numfile. The texts are borrowed from the descriptor, so the row is good only while that
  // exists.
  return {d.format,           d.system,           d.format_name,
          d.system_name,      d.beams_bath_max,   d.beams_amp_max,
          d.pixels_ss_max,    d.numfile,          d.filetype,
          d.variable_beams,   d.traveltime,       d.beam_flagging,
          d.platform_source,  d.nav_source,       d.sensordepth_source,
          d.heading_source,   d.attitude_source,  d.svp_source,
          d.beamwidth_xtrack, d.beamwidth_ltrack, d.format_description};
}

// Copies the table into the descriptor's slots; lists the ones set.
void install_slots(int verbose, qz_io_descriptor *d, const DriverSlots &slots) {
// Null entries are copied too, so registering a descriptor again leaves no slot from the earlier
// format. The list macro makes one assignment per slot, so a slot added to the list is installed
// without a change here.
#define QZ_INSTALL_SLOT(name) d->name = slots.name;
  QZ_DRIVER_SLOT_LIST(QZ_INSTALL_SLOT)
#undef QZ_INSTALL_SLOT
  if (verbose < 2) return;
// The padding lines the pointers up: sizeof counts the terminator, so read_ping gives 10 and a pad
// of 15, and name, colon and pad make 25 columns. The longest names, of 23 characters, still get
// one space.
#define QZ_LIST_SLOT(name)                                                                         \
  if (slots.name != nullptr)                                                                       \
    std::fprintf(stderr, "dbg2       %s:%*s%p\n", #name, static_cast<int>(25 - sizeof(#name)), "", \
                 reinterpret_cast<void *>(slots.name));
  QZ_DRIVER_SLOT_LIST(QZ_LIST_SLOT)
#undef QZ_LIST_SLOT
}

}  // namespace

// Matches the write_ping signature so that it can sit in the slot table. It ignores the record and
// fails every call in the same way.
int write_ping_read_only(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  trace::called_on(verbose, "write_ping_read_only", sonarcore_ptr);
  (void)store_ptr;
  *error = QZ_ERROR_WRITE_FAIL;
  return trace::done(verbose, "write_ping_read_only", QZ_FAILURE, *error);
}

// Shared by the generated info functions, which differ only in the row they pass. The numeric
// out-parameters must not be null; the texts may be.
int format_info(const FormatAttributes &a, QZR_INFO_PARAMS) {
  char function[64];
  std::snprintf(function, sizeof(function), "qzr_info_");
  // Rebuilds the name of the generated function for the trace, so EM710RAW gives
  // qzr_info_em710raw. The prefix takes 9 characters and the index stops before 63, which leaves
  // room for 54 more and the terminator.
  for (size_t i = std::strlen(function), j = 0; a.format_name[j] != '\0' && i < sizeof(function) - 1; i++, j++) {
    // tolower is defined only for unsigned char values and EOF, hence the cast before the call.
    function[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(a.format_name[j])));
    // Ending the string after each character keeps it valid wherever the loop stops.
    function[i + 1] = '\0';
  }
  trace::called(verbose, function);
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
  // One test covers the direct prints, which do not look at the level themselves.
  if (verbose >= 2) {
    trace::completed(verbose, function);
    list_attributes(a);
    std::fprintf(stderr, "dbg2       error:              %d\n", *error);
    trace::status(verbose, QZ_SUCCESS);
  }
  return QZ_SUCCESS;
}

// The info function writes straight into the descriptor, so registering and querying a format give
// the same attributes. The parameter called function is used only in the trace.
int register_format(int verbose, void *sonarcore_ptr, InfoFunction info, const DriverSlots &slots, const char *function,
                    int *error) {
  trace::called_on(verbose, function, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Positional, in the order of QZR_INFO_PARAMS; a swapped pair of int fields would go unnoticed
  // by the compiler.
  const int status =
      info(verbose, &d->system, &d->beams_bath_max, &d->beams_amp_max, &d->pixels_ss_max, d->format_name,
           d->system_name, d->format_description, &d->numfile, &d->filetype, &d->variable_beams, &d->traveltime,
           &d->beam_flagging, &d->platform_source, &d->nav_source, &d->sensordepth_source, &d->heading_source,
           &d->attitude_source, &d->svp_source, &d->beamwidth_xtrack, &d->beamwidth_ltrack, error);
  trace::completed(verbose, function);
  // Reads the values back from the descriptor, so the listing shows what was stored, and so it
  // must follow the info call.
  if (verbose >= 2) list_attributes(attributes_of(*d));
  // Done whatever the info status was; with an empty table it sets all slots to null.
  install_slots(verbose, d, slots);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       error:              %d\n", *error);
  trace::status(verbose, status);
  return status;
}

}  // namespace qz
