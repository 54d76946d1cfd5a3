// Internal: the fixed attributes of one format, and the helpers that every
// format's info and register functions use.
//
// A format family file (sonarcore/formats/<family>/<family>_register.cpp)
// keeps one constexpr table of qz::FormatAttributes, one row per format. A
// format without a driver takes both functions from one line:
//
//   QZR_FORMAT_WITHOUT_DRIVER(bchrtunb, kFormats)
//
// A format with a driver takes only its info function from a macro and
// writes its register function, where the driver's slots are set:
//
//   QZR_FORMAT_INFO(em710raw, kFormats)
//   extern "C" int qzr_register_em710raw(int verbose, void *sonarcore_ptr, int *error) {
//     const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em710raw, error);
//     auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
//     d->format_alloc = qzr_alm_em710raw;
//     d->read_ping = qzr_rt_em710raw;
//     ...
//     return status;
//   }
//
// The macros find the row by its format_name (the function suffix in
// capitals) at compile time. A format without a driver sets no slot: opening
// a file of it then fails cleanly with error 3 (no format_alloc).
#ifndef SONARCORE_IO_QZ_FORMAT_ATTRIBUTES_HPP
#define SONARCORE_IO_QZ_FORMAT_ATTRIBUTES_HPP

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

#include <cstddef>

// Parameter list and argument list of every qzr_info_* function.
#define QZR_INFO_PARAMS                                                                                             \
  int verbose, int *system, int *beams_bath_max, int *beams_amp_max, int *pixels_ss_max, char *format_name,        \
      char *system_name, char *format_description, int *numfile, int *filetype, int *variable_beams,               \
      int *traveltime, int *beam_flagging, int *platform_source, int *nav_source, int *sensordepth_source,         \
      int *heading_source, int *attitude_source, int *svp_source, double *beamwidth_xtrack, double *beamwidth_ltrack, \
      int *error
#define QZR_INFO_ARGS                                                                                            \
  verbose, system, beams_bath_max, beams_amp_max, pixels_ss_max, format_name, system_name, format_description,   \
      numfile, filetype, variable_beams, traveltime, beam_flagging, platform_source, nav_source, sensordepth_source, \
      heading_source, attitude_source, svp_source, beamwidth_xtrack, beamwidth_ltrack, error

namespace qz {

using InfoFunction = int (*)(QZR_INFO_PARAMS);

// The 20 fixed attributes of a format, in info-function order, plus its id.
struct FormatAttributes {
  int format;
  int system;
  int beams_bath_max;
  int beams_amp_max;
  int pixels_ss_max;
  const char *format_name;         // 8 characters, without "QZF_"
  const char *system_name;
  const char *format_description;  // begins "Format name:"
  int numfile;
  int filetype;
  int variable_beams;
  int traveltime;
  int beam_flagging;
  int platform_source;
  int nav_source;
  int sensordepth_source;
  int heading_source;
  int attitude_source;
  int svp_source;
  double beamwidth_xtrack;
  double beamwidth_ltrack;
};

// Info function body: stores the row's values (texts with bounded copies of
// 32, 32 and 2048 characters), sets error 0 and returns 1. Never fails.
int format_info(const FormatAttributes &a, QZR_INFO_PARAMS);

// Register function body: calls `info` with the descriptor's attribute fields
// as out-parameters and returns its status. Slots are left to the caller.
int register_attributes(int verbose, void *sonarcore_ptr, InfoFunction info, int *error);

// The row of `table` whose format_name is `name` ignoring case. A name
// without a row does not compile.
template <std::size_t N>
consteval const FormatAttributes &row_named(const FormatAttributes (&table)[N], const char *name) {
  for (const FormatAttributes &row : table) {
    std::size_t i = 0;
    for (; row.format_name[i] != '\0' && name[i] != '\0'; i++) {
      const char c = row.format_name[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) break;
    }
    if (row.format_name[i] == '\0' && name[i] == '\0') return row;
  }
  throw "format has no row in the table";
}

}  // namespace qz

// The info function qzr_info_<name>, reporting its row of `table`.
#define QZR_FORMAT_INFO(name, table)                                                 \
  extern "C" int qzr_info_##name(QZR_INFO_PARAMS) {                                  \
    return qz::format_info(qz::row_named(table, #name), QZR_INFO_ARGS);              \
  }

// Info and register functions of a format whose driver is not written yet:
// the register function fills the attributes and sets no slot.
#define QZR_FORMAT_WITHOUT_DRIVER(name, table)                                       \
  QZR_FORMAT_INFO(name, table)                                                       \
  extern "C" int qzr_register_##name(int verbose, void *sonarcore_ptr, int *error) { \
    return qz::register_attributes(verbose, sonarcore_ptr, qzr_info_##name, error);  \
  }

#endif
