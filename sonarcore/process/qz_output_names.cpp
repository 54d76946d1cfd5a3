// Names of processed output files: the root of the data file's name, "p",
// and ".qz" with the format number.
#include <sonarcore/qz_format.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>

#include <cstdio>
#include <string>

#include "io/qz_name_util.h"
#include "io/qz_par_format.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

// Builds the output name from the root that format detection returned: root "line12" with format
// 57 gives "line12p.qz57", while QZF_TOVEXROV gets a fixed ending without a number. The format is
// not checked here.
std::string processed_name(const std::string &root, int format) {
  if (format == QZF_TOVEXROV) return root + "edited.txt";
  return root + "p.qz" + std::to_string(format);
}

}  // namespace

extern "C" int qz_pr_default_output(int verbose, qz_process *process, int *error) try {
  return qz::pr_default_output(verbose, process, error, nullptr);
}
QZ_ENTRY_CATCH(error)

int qz::pr_default_output(int verbose, qz_process *process, int *error, const ParFormat *par) {
  constexpr const char *kName = "qz_pr_default_output";  // as traced by callers
  trace_call(verbose, kName);
  int dummy = 0;
  // Gives the rest of the function a valid place to write, so the later stores to *error need no
  // null test.
  if (error == nullptr) error = &dummy;
  if (process == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  char root[QZ_PATH_MAXLINE];
  int format = 0;
  int status = qz::get_format(verbose, process->qzp_ifile, root, &format, error, par);

  // A success that found no format (0) does not count as detected and falls through to the next
  // branch.
  if (status == QZ_SUCCESS && format > 0) {
    // The format is settled before the name, because the name below is built from
    // process->qzp_format. A format the caller specified therefore wins over the detected one.
    if (!process->qzp_format_specified) {
      process->qzp_format = format;
      process->qzp_format_specified = 1;
    }
    if (!process->qzp_ofile_specified) {
      if (!put_name(process->qzp_ofile, processed_name(root, process->qzp_format))) {
        *error = QZ_ERROR_BAD_PARAMETER;
        trace_done(verbose, kName, *error, QZ_FAILURE);
        return QZ_FAILURE;
      }
      process->qzp_ofile_specified = 1;
    }
    status = QZ_SUCCESS;
  } else if (!process->qzp_ofile_specified && process->qzp_format_specified) {
    // Detection gave nothing usable, but the caller chose a format, so the input name itself
    // serves as root: "a.txt" with format 57 becomes "ap.qz57".
    std::string base(process->qzp_ifile);
    if (ends_with(base, ".txt")) base.resize(base.size() - 4);
    if (!put_name(process->qzp_ofile, base + "p.qz" + std::to_string(process->qzp_format))) {
      *error = QZ_ERROR_BAD_PARAMETER;
      trace_done(verbose, kName, *error, QZ_FAILURE);
      return QZ_FAILURE;
    }
    process->qzp_ofile_specified = 1;
    *error = QZ_ERROR_NONE;
    status = QZ_SUCCESS;
  }
  // If neither branch ran, status and *error are still what qz::get_format left.
  trace_done(verbose, kName, *error, status);
  return status;
}

extern "C" int qz_pr_get_output(int verbose, int *format, const char *ifile, char *ofile, int *error) try {
  trace_call(verbose, __func__);
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  if (format == nullptr || ifile == nullptr || ofile == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  char root[QZ_PATH_MAXLINE];
  int found = 0;
  int status = qz_get_format(verbose, ifile, root, &found, error);

  std::string out;
  if (status == QZ_SUCCESS) {
    // *format is both input and output: a positive value is the wanted output format, anything
    // else is replaced by the detected one.
    if (*format <= 0) *format = found;
    out = processed_name(root, *format);
    *error = QZ_ERROR_NONE;
  } else if (*format > 0 && *error == QZ_ERROR_BAD_FORMAT) {
    // Only an unrecognised format is forgiven here. The input name is used whole, so "a.txt" with
    // format 57 gives "a.txtp.qz57".
    out = std::string(ifile) + "p.qz" + std::to_string(*format);
    *error = QZ_ERROR_NONE;
    status = QZ_SUCCESS;
  } else {
    // The caller still receives a name on this path, but with QZ_FAILURE and the error from
    // qz_get_format.
    out = std::string(ifile) + ".proc";
    status = QZ_FAILURE;
  }
  if (!copy_name(ofile, out)) {
    // The output name would not fit the caller's buffer.
    ofile[0] = '\0';
    *error = QZ_ERROR_BAD_PARAMETER;
    status = QZ_FAILURE;
  }
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)
