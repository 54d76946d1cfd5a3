// Suite version written into parameter file headers.
#pragma once

namespace qz::process {
inline constexpr const char *kSuiteVersion = "1.0.0beta01";
}
