// Helpers shared by the slots of every system module's store.
#ifndef SONARCORE_IO_QZ_STORE_SLOTS_HPP
#define SONARCORE_IO_QZ_STORE_SLOTS_HPP

#include "sonarcore/qz_status.h"

namespace qz {

// Error of a slot that serves survey records only, asked about a record of
// `kind`: -5 for a comment, -8 for anything else.
constexpr int not_survey_error(int kind) noexcept {
  return kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
}

// Sets that error and returns the slot's failure status.
inline int fail_not_survey(int kind, int *error) noexcept {
  *error = not_survey_error(kind);
  return QZ_FAILURE;
}

}  // namespace qz

#endif
