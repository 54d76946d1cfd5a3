// Internal helper of the DSL store shared with the format drivers.
#ifndef SONARCORE_FORMATS_DSL_QZSYS_DSL_INTERNAL_HPP
#define SONARCORE_FORMATS_DSL_QZSYS_DSL_INTERNAL_HPP

#include "sonarcore/formats/dsl/qzsys_dsl.h"

namespace qz::dsl {

// Sets a record as a new store starts: all zero, `swapped` 3, the block tags set.
void reset(qzsys_dsl &store);

}  // namespace qz::dsl

#endif
