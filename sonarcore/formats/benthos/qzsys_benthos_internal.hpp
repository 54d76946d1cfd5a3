// Between the format 211 reader and its store's sidescan builder only.
#ifndef SONARCORE_FORMATS_BENTHOS_QZSYS_BENTHOS_INTERNAL_HPP
#define SONARCORE_FORMATS_BENTHOS_QZSYS_BENTHOS_INTERNAL_HPP

#include "sonarcore/formats/benthos/qzsys_benthos.h"

namespace qz::benthos {

// The starboard across-track distances of a file's pings, kept by the reader:
// many files repeat one altitude (or have none) at one range, and then a ping
// copies the previous one's distances instead of taking its square roots again.
// They are kept only from the second ping of a geometry on, so a file whose
// altitude changes every ping pays no copy.
// All zero is a valid start: nothing kept.
struct KeptDistances {
  int bottom;  // the last ping's geometry (distances 0 below bottom)
  int count;
  double step;
  double h2;
  bool kept;  // x holds that geometry's distances
  double x[QZSYS_BENTHOS_SAMPLES];
};

// qzsys_benthos_makess, reusing and keeping the reader's distances.
int makess_kept(int verbose, void *sonarcore_ptr, qzsys_benthos &s, double *pixel_size, double *swath_width,
                KeptDistances &kept, int *error);

}  // namespace qz::benthos

#endif
