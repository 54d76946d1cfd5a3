// Internal: the fixed attributes of one format, the slot table of its
// driver, and the helpers that every format's info and register functions use.
//
// A format family file (sonarcore/formats/<family>/<family>_register.cpp)
// keeps one constexpr table of qz::FormatAttributes, one designated-initializer
// row per format. A format without a driver takes both functions from one line:
//
//   QZR_FORMAT_WITHOUT_DRIVER(bchrtunb, kFormats)
//
// A format with a driver adds one constexpr qz::DriverSlots table naming the
// slots it supports; the slots it does not name stay null:
//
//   constexpr qz::DriverSlots kEm710rawSlots{
//       .format_alloc = qzr_alm_em710raw, .format_free = qzr_dem_em710raw,
//       .store_alloc = qzsys_simrad3_alloc, .store_free = qzsys_simrad3_deall,
//       .read_ping = qzr_rt_em710raw, .write_ping = qzr_wt_em710raw,
//       ...
//   };
//
// A read-only format sets .write_ping = qz::write_ping_read_only.
//   QZR_FORMAT_WITH_DRIVER(em710raw, kFormats, kEm710rawSlots)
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
#include "sonarcore/io/qz_guard.hpp"

#include <cstddef>

// Parameter list and argument list of every qzr_info_* function.
#define QZR_INFO_PARAMS                                                                                               \
  int verbose, int *system, int *beams_bath_max, int *beams_amp_max, int *pixels_ss_max, char *format_name,           \
      char *system_name, char *format_description, int *numfile, int *filetype, int *variable_beams, int *traveltime, \
      int *beam_flagging, int *platform_source, int *nav_source, int *sensordepth_source, int *heading_source,        \
      int *attitude_source, int *svp_source, double *beamwidth_xtrack, double *beamwidth_ltrack, int *error
#define QZR_INFO_ARGS                                                                                                \
  verbose, system, beams_bath_max, beams_amp_max, pixels_ss_max, format_name, system_name, format_description,       \
      numfile, filetype, variable_beams, traveltime, beam_flagging, platform_source, nav_source, sensordepth_source, \
      heading_source, attitude_source, svp_source, beamwidth_xtrack, beamwidth_ltrack, error

namespace qz {

using InfoFunction = int (*)(QZR_INFO_PARAMS);

// numfile values: one file, or the data file plus a second (and third) file
// whose names the format_alloc slot sets.
inline constexpr int kOneFile = 1;
inline constexpr int kDriverNamesFile2 = -2;
inline constexpr int kDriverNamesFile3 = -3;

// The 20 fixed attributes of a format plus its id, in row order.
struct FormatAttributes {
  int format;
  int system;
  const char *format_name;  // 8 characters, without "QZF_"
  const char *system_name;
  int beams_bath_max;
  int beams_amp_max;
  int pixels_ss_max;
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
  const char *format_description;  // begins "Format name:"
};

// The 39 driver slots in descriptor order.
// clang-format off
#define QZ_DRIVER_SLOT_LIST(X) \
  X(format_alloc) \
  X(format_free) \
  X(store_alloc) \
  X(store_free) \
  X(read_ping) \
  X(write_ping) \
  X(dimensions) \
  X(pingnumber) \
  X(segynumber) \
  X(sonartype) \
  X(sidescantype) \
  X(preprocess) \
  X(extract_platform) \
  X(sensorhead) \
  X(extract) \
  X(insert) \
  X(extract_nav) \
  X(extract_nnav) \
  X(insert_nav) \
  X(extract_altitude) \
  X(insert_altitude) \
  X(extract_svp) \
  X(insert_svp) \
  X(ttimes) \
  X(detects) \
  X(pulses) \
  X(gains) \
  X(extract_rawssdimensions) \
  X(extract_rawss) \
  X(insert_rawss) \
  X(makess) \
  X(extract_segytraceheader) \
  X(extract_segy) \
  X(insert_segy) \
  X(ctd) \
  X(ancilliarysensor) \
  X(copyrecord) \
  X(indextablefix) \
  X(indextableapply)
// clang-format on

// The slots of one driver; those it does not name stay null.
struct DriverSlots {
#define QZ_DRIVER_SLOT_MEMBER(name) qz_slot_##name##_t name = nullptr;
  QZ_DRIVER_SLOT_LIST(QZ_DRIVER_SLOT_MEMBER)
#undef QZ_DRIVER_SLOT_MEMBER
};

// A store module's slots with one driver's own four added.
constexpr DriverSlots with_driver(DriverSlots slots, qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                  qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  slots.format_alloc = alm;
  slots.format_free = dem;
  slots.read_ping = rt;
  slots.write_ping = wt;
  return slots;
}

// The write_ping slot of every read-only format: error 5, status 0.
int write_ping_read_only(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

// Info function body: stores the row's values (texts with bounded copies of
// 32, 32 and 2048 characters), sets error 0 and returns 1. Never fails.
int format_info(const FormatAttributes &a, QZR_INFO_PARAMS);

// Register function body: calls `info` with the descriptor's attribute fields
// as out-parameters, installs `slots` and returns the info status. At verbose
// 2 and above it lists the attributes and every installed slot.
int register_format(int verbose, void *sonarcore_ptr, InfoFunction info, const DriverSlots &slots, const char *function,
                    int *error);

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
#define QZR_FORMAT_INFO(name, table)                                    \
  extern "C" int qzr_info_##name(QZR_INFO_PARAMS) try {                 \
    return qz::format_info(qz::row_named(table, #name), QZR_INFO_ARGS); \
  }                                                                     \
  QZ_ENTRY_CATCH(error)

// Info and register functions of a format whose driver has the slot table
// `slots` (a constexpr qz::DriverSlots).
#define QZR_FORMAT_WITH_DRIVER(name, table, slots)                                                            \
  QZR_FORMAT_INFO(name, table)                                                                                \
  extern "C" int qzr_register_##name(int verbose, void *sonarcore_ptr, int *error) try {                      \
    return qz::register_format(verbose, sonarcore_ptr, qzr_info_##name, slots, "qzr_register_" #name, error); \
  }                                                                                                           \
  QZ_ENTRY_CATCH(error)

// Info and register functions of a format whose driver is not written yet:
// the register function fills the attributes and sets no slot.
#define QZR_FORMAT_WITHOUT_DRIVER(name, table) QZR_FORMAT_WITH_DRIVER(name, table, qz::DriverSlots{})

#endif
