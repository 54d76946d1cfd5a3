// Format 53's record encoder: no slot calls it (the format is read only);
// it writes the work area of an open format-53 descriptor as one
// bathymetry-file record to the descriptor's first file.
#pragma once

#include "sonarcore/qz_define.h"

extern "C" {
QZ_EXPORT int qzr_em12ifrm_wr_data(int verbose, void *sonarcore_ptr, void *data_ptr, int *error);
}
