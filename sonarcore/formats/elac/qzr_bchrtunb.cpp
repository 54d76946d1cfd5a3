// Format 91 driver: ELAC BottomChart labelled records with 16-bit beams.
#include <array>

#include "sonarcore/formats/elac/elac_bchrt_driver.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"

namespace {

using namespace qz::elac;

// clang-format off
constexpr std::array kRecords{
    RecordType{.id = kComment,       .kind = QZ_DATA_COMMENT,          .body = kCommentBody,          .profiles = 0},
    RecordType{.id = kPosition,      .kind = QZ_DATA_NAV,              .body = kPositionBody,         .profiles = 0},
    RecordType{.id = kParameter,     .kind = QZ_DATA_PARAMETER,        .body = kParameterBody,        .profiles = 0},
    RecordType{.id = kSoundVelocity, .kind = QZ_DATA_VELOCITY_PROFILE, .body = kSvpBody,              .profiles = 0},
    RecordType{.id = kBath56,        .kind = QZ_DATA_DATA,             .body = bath_body(7, false),   .profiles = 7},
    RecordType{.id = kBath40,        .kind = QZ_DATA_DATA,             .body = bath_body(5, false),   .profiles = 5},
    RecordType{.id = kBath32,        .kind = QZ_DATA_DATA,             .body = bath_body(4, false),   .profiles = 4},
};
// clang-format on
static_assert(bath_body(7, false) == 851 && bath_body(5, false) == 611 && bath_body(4, false) == 491);

// The false here has to match the false given to bath_body in kRecords, since one describes the
// beams and the other sizes the body. The asserted sizes grow by 120 bytes per profile: 11 + 7 *
// 120 = 851 and 11 + 4 * 120 = 491. The heave offset goes with kParameterBody; format 92, which
// lacks it, uses kShortParameterBody.
constexpr BchrtFormat kFormat{.records = kRecords, .wide_beams = false, .heave_offset = true};

}  // namespace

extern "C" {

// The function-level try covers the whole body, so handlers can stop an exception before it
// crosses the C interface. They can use the error parameter but no local of the body.
int qzr_alm_bchrtunb(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_bchrtunb");
  return bchrt_alloc(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_bchrtunb(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_bchrtunb");
  return bchrt_free(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_bchrtunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_bchrtunb");
  // The descriptor is dereferenced here and must not be null; the store stays a pointer, so a null
  // one reaches bchrt_read as it is.
  return bchrt_read(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), static_cast<qzsys_elac *>(store_ptr),
                    kFormat, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_bchrtunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_bchrtunb");
  // Passing the same kFormat as the reader keeps both directions on one record layout. The const
  // cast keeps bchrt_write from changing the caller's store through this pointer.
  return bchrt_write(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr),
                     static_cast<const qzsys_elac *>(store_ptr), kFormat, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
