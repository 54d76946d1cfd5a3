// Datalist reading kept inside the library.
#pragma once

namespace qz {

// As qz_datalist_read, without the name of the list holding the entry.
int qz_datalist_readorg(int verbose, void *datalist, char *path, int *format, double *weight, int *error);

}  // namespace qz
