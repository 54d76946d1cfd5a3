// Reading a data file's parameter file, for the library's own callers: the
// FORMAT line for the readers of that file that have it open already (the
// format lookup then need not open it a second time), and the reading that
// also tells of a file there but not opened.
#pragma once

#include <cstdio>
#include <optional>

struct qz_process;

namespace qz {

struct ParFormat {
  bool read = true;           // false: there but unreadable for lack of memory
  std::optional<int> format;  // the last nonzero FORMAT line
};

// Reads `par` from its start.
ParFormat par_format(std::FILE *par);

// qz_get_format, with what the parameter file gives already known when `par`
// is not null.
int get_format(int verbose, const char *filename, char *fileroot, int *format, int *error, const ParFormat *par);

// qz_pr_default_output, likewise.
int pr_default_output(int verbose, qz_process *process, int *error, const ParFormat *par);

// qz_pr_readpar; `unopened`, when not null, tells whether "<file>.par" is
// there but could not be opened (which the read takes for none).
int pr_readpar(int verbose, const char *file, int lookforfiles, qz_process *process, int *error, bool *unopened);

}  // namespace qz
