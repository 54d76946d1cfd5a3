// Slot tables of the DSL formats 111 and 112, for the towed family's
// register file: their own driver functions and the DSL store's module.
#ifndef SONARCORE_FORMATS_DSL_DSL_SLOTS_HPP
#define SONARCORE_FORMATS_DSL_DSL_SLOTS_HPP

#include "sonarcore/formats/dsl/qzr_dsl.h"
#include "sonarcore/formats/dsl/qzsys_dsl.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace qz::dsl {

// clang-format off
constexpr qz::DriverSlots dsl_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                    qz_slot_write_ping_t wt) {
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_dsl_alloc, .store_free = qzsys_dsl_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_dsl_dimensions,
      .extract = qzsys_dsl_extract, .insert = qzsys_dsl_insert,
      .extract_nav = qzsys_dsl_extract_nav, .insert_nav = qzsys_dsl_insert_nav,
      .extract_altitude = qzsys_dsl_extract_altitude,
      .ttimes = qzsys_dsl_ttimes, .detects = qzsys_dsl_detects,
      .copyrecord = qzsys_dsl_copy,
  };
}

constexpr qz::DriverSlots kDsl120pfSlots = dsl_slots(qzr_alm_dsl120pf, qzr_dem_dsl120pf, qzr_rt_dsl120pf, qzr_wt_dsl120pf);
constexpr qz::DriverSlots kDsl120sfSlots = dsl_slots(qzr_alm_dsl120sf, qzr_dem_dsl120sf, qzr_rt_dsl120sf, qzr_wt_dsl120sf);
// clang-format on

}  // namespace qz::dsl

#endif
