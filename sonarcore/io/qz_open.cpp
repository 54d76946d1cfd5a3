// Opening swath files for reading and writing (every file type), opening on
// caller input, and closing.
#include <netcdf.h>
#include <rpc/xdr.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "qzgsf.h"
#include "sapi.h"
#include "geo/navint_internal.hpp"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/io/qz_dynlib.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/io/qz_open_internal.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// The netCDF functions, loaded on the first netCDF file (see qz_dynlib.hpp).
struct NetcdfApi {
  decltype(&nc__open) open;
  decltype(&nc_create) create;
  decltype(&nc_enddef) enddef;
  decltype(&nc_close) close;
};

const NetcdfApi *netcdf() {
  return qz::dynlib::load<NetcdfApi>("netCDF", QZ_NETCDF_SONAME, [](qz::dynlib::Symbols &s, NetcdfApi &api) {
    s.get("nc__open", api.open);
    s.get("nc_create", api.create);
    s.get("nc_enddef", api.enddef);
    s.get("nc_close", api.close);
  });
}

// XDR streams come from libtirpc, which brings the Kerberos libraries with
// it; it too is loaded on the first XDR file.
struct XdrApi {
  decltype(&xdrstdio_create) stdio_create;
};

const XdrApi *xdr() {
  return qz::dynlib::load<XdrApi>(
      "XDR", QZ_TIRPC_SONAME, [](qz::dynlib::Symbols &s, XdrApi &api) { s.get("xdrstdio_create", api.stdio_create); });
}

constexpr const char *kSource = "qz_open";
constexpr const char *kProjectionSuffix = ".prj";
// A data file's name leaves room for its projection companion's suffix.
constexpr size_t kMaxFileName = QZ_PATH_MAXLINE - 1 - 4;

enum class Mode { Read, Write, Input };

void trace_call(int verbose, const char *func, const char *file, int format) {
  qz::trace::called(verbose, func);
  qz::trace::value(verbose, "file", file);
  qz::trace::value(verbose, "format", format);
}

int trace_return(int verbose, const char *func, const void *descriptor, int status, int error) {
  qz::trace::completed(verbose, func);
  qz::trace::value(verbose, "sonarcore_ptr", descriptor);
  qz::trace::value(verbose, "error", error);
  qz::trace::status(verbose, status);
  return status;
}

bool starts_with(const char *s, const char *prefix) {
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

void copy_name(char *dst, const char *src) {
  const size_t n = strnlen(src, QZ_PATH_MAXLINE - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// An optional second or third file is opened only when it exists, is no
// directory and holds data.
bool usable_optional(const char *name) {
  struct stat st;
  return name[0] != '\0' && stat(name, &st) == 0 && !S_ISDIR(st.st_mode) && st.st_size > 0;
}

// A folder is no data file, though some opens (fopen for reading among
// them) accept one.
bool is_directory(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- building and discarding a descriptor ----------------------------------

// Allocates, clears and registers a descriptor; fills the file fields. On
// failure nothing is left allocated (the registry's error is kept).
qz_io_descriptor *new_descriptor(int verbose, const char *file, int format, Mode mode, int *error) {
  void *block = nullptr;
  if (qz_mallocd(verbose, kSource, __LINE__, sizeof(qz_io_descriptor), &block, error) != QZ_SUCCESS) return nullptr;
  auto *d = static_cast<qz_io_descriptor *>(block);
  memset(d, 0, sizeof(*d));
  d->byteswapped = qz_swap_check();
  int current = format;
  if (qz_format_register(verbose, &current, d, error) != QZ_SUCCESS) {
    int e = QZ_ERROR_NONE;
    qz_freed(verbose, kSource, __LINE__, &block, &e);
    return nullptr;
  }
  d->file_mode = mode == Mode::Write ? 1 : 0;
  copy_name(d->file, file);
  return d;
}

// Formats whose records can hold more beams, amplitudes or pixels than the
// counts the format nominally starts from. Opening tells the caller the most
// a record can extract, so that arrays sized from it hold any record, but
// the descriptor's maxima start from the nominal counts and rise with the
// records read, as every other format's do: what a record must clear past
// its counts then reaches only as far as the file's records have. (GSF pings
// hold from one beam to thousands, most without intensity series: its
// maxima start from none.)
struct NominalMaxima {
  int format, beams_bath, beams_amp, pixels_ss;
};
constexpr NominalMaxima kNominalMaxima[] = {
    {QZF_EM300RAW, 254, 254, 1024}, {QZF_EM300TVX, 254, 254, 1024}, {QZF_EM710RAW, 400, 400, 1024},
    {QZF_EM710TVX, 400, 400, 1024}, {QZF_GSFGENMB, 0, 0, 0},
    {QZF_L3XSERAW, 151, 151, 2000},
};

// Stores whose records never hold more beams, amplitudes or pixels than a
// fixed count, found by their dimensions slot: a single sounding, or the
// classic store's 19 beams (never more than the format's maximum).
struct FixedCounts {
  qz_slot_dimensions_t dimensions;
  int beams_bath, beams_amp, pixels_ss;
};
constexpr FixedCounts kFixedCounts[] = {
    {qzsys_singlebeam_dimensions, 1, 0, 0},
    {qzsys_sb_dimensions, QZSYS_SB_BEAMS, 0, 0},
};

// True when the ping arrays already hold and the maxima already allow any
// record of the format: reading one then never grows them, so qz_get_all
// need not ask each record for its counts. The arrays only grow after this,
// or are all released at once by a failed growth, which qz_get_all checks.
bool counts_fit_arrays(const qz_io_descriptor *d) {
  const auto fits = [](int count, int max, int alloc) { return count <= max && count <= alloc; };
  for (const FixedCounts &f : kFixedCounts)
    if (f.dimensions == d->dimensions)
      return fits(f.beams_bath, d->beams_bath_max, d->beams_bath_alloc) &&
             fits(f.beams_amp, d->beams_amp_max, d->beams_amp_alloc) &&
             fits(f.pixels_ss, d->pixels_ss_max, d->pixels_ss_alloc);
  return false;
}

// Sizes the ping arrays to the maxima opening told (registered arrays take
// that size; the descriptor's own are made on the first binned read) and lets
// the driver make its work area and store. Returns false with the error set;
// *driver_made tells whether the driver's allocation ran.
bool allocate(int verbose, qz_io_descriptor *d, bool *driver_made, int *error) {
  *driver_made = false;
  d->beams_bath_alloc = d->beams_bath_max;
  d->beams_amp_alloc = d->beams_amp_max;
  d->pixels_ss_alloc = d->pixels_ss_max;
  for (const NominalMaxima &n : kNominalMaxima)
    if (n.format == d->format) {
      d->beams_bath_max = std::min(n.beams_bath, d->beams_bath_max);
      d->beams_amp_max = std::min(n.beams_amp, d->beams_amp_max);
      d->pixels_ss_max = std::min(n.pixels_ss, d->pixels_ss_max);
    }
  if (d->format_alloc == nullptr) {
    // The format has no driver yet: nothing could be read or written.
    *error = QZ_ERROR_BAD_FORMAT;
    return false;
  }
  *driver_made = true;
  if (d->format_alloc(verbose, d, error) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  d->counts_fit_arrays = counts_fit_arrays(d) ? 1 : 0;
  return true;
}

// Releases what a failed open made, keeping the error that ended it.
void discard(int verbose, qz_io_descriptor *d, bool driver_made, void **sonarcore_ptr) {
  int e = QZ_ERROR_NONE;
  if (driver_made && d->format_free != nullptr) d->format_free(verbose, d, &e);
  qz_deall_ioarrays(verbose, d, &e);
  qz::release_interp_lists(d);
  void *block = d;
  qz_freed(verbose, kSource, __LINE__, &block, &e);
  *sonarcore_ptr = nullptr;
}

// ---- files -------------------------------------------------------------------

bool open_xdr(int verbose, FILE *fp, enum xdr_op op, void **xdrs, int *error) {
  const XdrApi *api = xdr();
  if (api == nullptr) {
    *error = QZ_ERROR_OPEN_FAIL;
    return false;
  }
  if (qz_mallocd(verbose, kSource, __LINE__, sizeof(XDR), xdrs, error) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  api->stdio_create(static_cast<XDR *>(*xdrs), fp, op);
  return true;
}

void free_xdr(int verbose, void **xdrs) {
  if (*xdrs == nullptr) return;
  xdr_destroy(static_cast<XDR *>(*xdrs));  // flushes the encoding stream
  int e = QZ_ERROR_NONE;
  qz_freed(verbose, kSource, __LINE__, xdrs, &e);
  *xdrs = nullptr;
}

bool is_std_stream(const FILE *fp) {
  return fp == stdin || fp == stdout;
}

// Bytes of stdio buffer per file read. The C library's default (4 KB) makes
// a system call for every few kilobytes and copies twice.
constexpr size_t kReadBuffer = 256 * 1024;

// Gives the files opened for reading one block of buffer, a slice each. The
// descriptor owns it (stream_buffer) and releases it only after the files
// are closed (release_read_buffer). The standard streams outlive the
// descriptor and keep their own. Without the block the files keep the
// default buffering.
void buffer_read_streams(int verbose, qz_io_descriptor *d) {
  FILE *streams[3];
  int n = 0;
  for (FILE *fp : {d->qzfp, d->qzfp2, d->qzfp3})
    if (fp != nullptr && !is_std_stream(fp)) streams[n++] = fp;
  int e = QZ_ERROR_NONE;
  if (n == 0 || qz_mallocd(verbose, kSource, __LINE__, kReadBuffer * static_cast<size_t>(n), &d->stream_buffer, &e) !=
                    QZ_SUCCESS)
    return;
  // setvbuf only fails on a stream already used, which these are not; such a
  // stream would simply keep its own buffer and never touch the block.
  for (int i = 0; i < n; i++)
    setvbuf(streams[i], static_cast<char *>(d->stream_buffer) + kReadBuffer * static_cast<size_t>(i), _IOFBF,
            kReadBuffer);
}

void release_read_buffer(int verbose, qz_io_descriptor *d) {
  if (d->stream_buffer == nullptr) return;
  int e = QZ_ERROR_NONE;
  qz_freed(verbose, kSource, __LINE__, &d->stream_buffer, &e);
  d->stream_buffer = nullptr;
}

// Closes a stream; false when buffered output could not be flushed.
bool close_stream(FILE **fp) {
  if (*fp == nullptr) return true;
  const bool ok = fclose(*fp) == 0;
  *fp = nullptr;
  return ok;
}

// Undoes a partial open of plain or XDR streams. The standard streams were
// not ours to open and are left alone.
void unwind_streams(int verbose, qz_io_descriptor *d) {
  free_xdr(verbose, &d->xdrs);
  free_xdr(verbose, &d->xdrs2);
  free_xdr(verbose, &d->xdrs3);
  for (FILE **fp : {&d->qzfp, &d->qzfp2, &d->qzfp3}) {
    if (*fp != nullptr && !is_std_stream(*fp)) fclose(*fp);
    *fp = nullptr;
  }
  release_read_buffer(verbose, d);
}

bool open_streams(int verbose, qz_io_descriptor *d, int *error) {
  const bool writing = d->file_mode == 1;
  const char *mode = writing ? "wb" : "rb";
  if (!writing && starts_with(d->file, "stdin"))
    d->qzfp = stdin;
  else if (writing && starts_with(d->file, "stdout"))
    d->qzfp = stdout;
  else
    d->qzfp = fopen(d->file, mode);
  if (d->qzfp == nullptr) {
    *error = QZ_ERROR_OPEN_FAIL;
    return false;
  }

  struct Extra {
    const char *name;
    FILE **fp;
    int required_from;
  };
  const Extra extras[] = {{d->file2, &d->qzfp2, 2}, {d->file3, &d->qzfp3, 3}};
  for (const Extra &x : extras) {
    if (d->numfile >= x.required_from) {
      *x.fp = is_directory(x.name) ? nullptr : fopen(x.name, mode);
      if (*x.fp == nullptr) {
        *error = QZ_ERROR_OPEN_FAIL;
        unwind_streams(verbose, d);
        return false;
      }
    } else if (d->numfile <= -x.required_from) {
      // Optional files: created unconditionally for writing, read only when
      // there is something to read.
      if (writing || usable_optional(x.name)) *x.fp = fopen(x.name, mode);
    }
  }
  if (!writing) buffer_read_streams(verbose, d);

  if (d->filetype == QZ_FILETYPE_XDR) {
    const enum xdr_op op = writing ? XDR_ENCODE : XDR_DECODE;
    const int n = d->numfile < 0 ? -d->numfile : d->numfile;
    bool ok = open_xdr(verbose, d->qzfp, op, &d->xdrs, error);
    if (ok && n >= 2 && d->qzfp2 != nullptr) ok = open_xdr(verbose, d->qzfp2, op, &d->xdrs2, error);
    if (ok && n >= 3 && d->qzfp3 != nullptr) ok = open_xdr(verbose, d->qzfp3, op, &d->xdrs3, error);
    if (!ok) {
      unwind_streams(verbose, d);
      return false;
    }
  }
  return true;
}

// Splits a SURF path into the data set's directory and name.
bool surf_parts(const char *file, std::string *directory, std::string *name) {
  const std::string path(file);
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 < path.size()) {
    *directory = path.substr(0, slash);
    *name = path.substr(slash + 1);
  } else {
    directory->assign(1, '.');
    *name = path;
  }
  for (const char *suffix : {".sda", ".SDA", ".six", ".SIX"}) {
    if (name->size() >= 4 && name->compare(name->size() - 4, 4, suffix) == 0) {
      name->resize(name->size() - 4);
      break;
    }
  }
  return true;
}

bool open_files(int verbose, qz_io_descriptor *d, int *error) {
  const bool writing = d->file_mode == 1;
  const bool std_stream = (d->filetype == QZ_FILETYPE_STDIO || d->filetype == QZ_FILETYPE_XDR) &&
                          starts_with(d->file, writing ? "stdout" : "stdin");
  if (!std_stream && is_directory(d->file)) {
    *error = QZ_ERROR_OPEN_FAIL;
    return false;
  }
  switch (d->filetype) {
    case QZ_FILETYPE_STDIO:
    case QZ_FILETYPE_XDR:
      return open_streams(verbose, d, error);
    case QZ_FILETYPE_BUFFERED:
      return qz_fileio_open(verbose, d, error) == QZ_SUCCESS;
    case QZ_FILETYPE_GSF:
      if (gsfOpen(d->file, writing ? GSF_CREATE : GSF_READONLY, &d->gsf_handle) != 0) {
        d->gsf_handle = 0;
        *error = QZ_ERROR_OPEN_FAIL;
        return false;
      }
      return true;
    case QZ_FILETYPE_NETCDF: {
      const NetcdfApi *nc = netcdf();
      // Record variables interleave in the file: a large buffer lets one
      // read serve a block of records of every variable, not a few records
      // of one.
      std::size_t chunk = qz::netcdf::kReadChunkBytes;
      // A damaged header would have the library allocate what it says.
      const int rc = nc == nullptr                            ? NC_ENOTNC
                     : writing                                ? nc->create(d->file, NC_CLOBBER, &d->ncid)
                     : !qz::netcdf::header_fits_file(d->file) ? NC_ENOTNC
                                                              : nc->open(d->file, NC_NOWRITE, &chunk, &d->ncid);
      if (rc != NC_NOERR) {
        d->ncid = 0;
        *error = QZ_ERROR_OPEN_FAIL;
        return false;
      }
      return true;
    }
    case QZ_FILETYPE_SURF: {
      std::string directory, name;
      if (!surf_parts(d->file, &directory, &name) || SAPI_open(directory.c_str(), name.c_str(), verbose) != 0) {
        *error = QZ_ERROR_OPEN_FAIL;
        return false;
      }
      return true;
    }
    case QZ_FILETYPE_SEGY: {
      void *segy = nullptr;
      const int status = writing ? qz_segy_write_init(verbose, d->file, nullptr, nullptr, &segy, error)
                                 : qz_segy_read_init(verbose, d->file, &segy, nullptr, nullptr, error);
      if (status != QZ_SUCCESS) {
        // The SEG-Y module hands out its record even when the open fails.
        int e = QZ_ERROR_NONE;
        if (segy != nullptr) {
          qz_segy_close(verbose, &segy, &e);
          qz_freed(verbose, kSource, __LINE__, &segy, &e);
        }
        *error = QZ_ERROR_OPEN_FAIL;
        return false;
      }
      d->qzfp = static_cast<FILE *>(segy);
      return true;
    }
    default:
      return true;
  }
}

// Closes the data files; false (error set) when a step failed.
bool close_files(int verbose, qz_io_descriptor *d, int *error) {
  bool ok = true;
  auto fail = [&](int e) {
    if (ok) *error = e;
    ok = false;
  };
  switch (d->filetype) {
    case QZ_FILETYPE_STDIO:
    case QZ_FILETYPE_XDR:
      for (FILE **fp : {&d->qzfp, &d->qzfp2, &d->qzfp3})
        if (!close_stream(fp)) fail(QZ_ERROR_WRITE_FAIL);
      // The streams used the block until fclose.
      release_read_buffer(verbose, d);
      break;
    case QZ_FILETYPE_BUFFERED: {
      int e = QZ_ERROR_NONE;
      if (qz_fileio_close(verbose, d, &e) != QZ_SUCCESS) fail(e);
      break;
    }
    case QZ_FILETYPE_GSF:
      if (gsfClose(d->gsf_handle) != 0) fail(d->file_mode == 1 ? QZ_ERROR_WRITE_FAIL : QZ_ERROR_BAD_DESCRIPTOR);
      d->gsf_handle = 0;
      break;
    case QZ_FILETYPE_NETCDF:
      if (const NetcdfApi *nc = netcdf(); nc == nullptr) {
        fail(QZ_ERROR_BAD_DESCRIPTOR);
      } else {
        if (d->file_mode == 1) {
          const int rc = nc->enddef(d->ncid);
          if (rc != NC_NOERR && rc != NC_ENOTINDEFINE) fail(QZ_ERROR_WRITE_FAIL);
        }
        if (nc->close(d->ncid) != NC_NOERR) fail(d->file_mode == 1 ? QZ_ERROR_WRITE_FAIL : QZ_ERROR_BAD_DESCRIPTOR);
      }
      d->ncid = 0;
      break;
    case QZ_FILETYPE_SURF:
      SAPI_close();
      break;
    case QZ_FILETYPE_SEGY: {
      void *segy = d->qzfp;
      if (segy != nullptr) {
        int e = QZ_ERROR_NONE;
        if (qz_segy_close(verbose, &segy, &e) != QZ_SUCCESS) fail(e);
        qz_freed(verbose, kSource, __LINE__, &segy, &e);
      }
      d->qzfp = nullptr;
      break;
    }
    case QZ_FILETYPE_INPUT: {
      int e = QZ_ERROR_NONE;
      // The callback may release what input_open made beyond the block.
      if (d->input_close != nullptr && d->input_source != nullptr && d->input_close(verbose, d, &e) != QZ_SUCCESS)
        fail(e != QZ_ERROR_NONE ? e : QZ_ERROR_BAD_DESCRIPTOR);
      if (d->input_source != nullptr) qz_freed(verbose, kSource, __LINE__, &d->input_source, &e);
      d->input_source = nullptr;
      break;
    }
    default:
      break;
  }
  return ok;
}

// Counters, ping arrays, interpolation lists and notices as a fresh open
// leaves them.
void reset(qz_io_descriptor *d, int pings_avg) {
  d->ping_count = d->nav_count = d->comment_count = 0;
  d->pings_read = 0;
  d->saved_error = 0;
  d->pings_avg = pings_avg;
  d->last_time_d = 0.0;
  d->old_time_d = d->old_lon = d->old_lat = 0.0;
  d->nav_old_time_d = d->nav_old_lon = d->nav_old_lat = 0.0;
  d->pings_binned = 0;
  d->binned_time_d = d->binned_lon = d->binned_lat = d->binned_speed = d->binned_heading = 0.0;
  d->need_new_ping = 1;
  // The lists get their columns with their first entries.
  d->nfix = d->nattitude = d->nheading = d->nsonardepth = d->naltitude = 0;
  memset(d->notice_list, 0, sizeof(d->notice_list));
}

// Applies the projection named in the data file's ".prj" companion.
void apply_projection(int verbose, qz_io_descriptor *d) {
  const std::string name = std::string(d->file) + kProjectionSuffix;
  FILE *fp = fopen(name.c_str(), "r");
  if (fp == nullptr) return;
  char word[QZ_PATH_MAXLINE] = "";
  if (fscanf(fp, "%1023s", word) == 1) {
    int e = QZ_ERROR_NONE;
    if (qz_proj_init(verbose, word, &d->pjptr, &e) == QZ_SUCCESS) {
      d->projection_active = 1;
      const size_t n = strnlen(word, sizeof(d->projection_id) - 1);
      memcpy(d->projection_id, word, n);
      d->projection_id[n] = '\0';
    } else {
      d->pjptr = nullptr;
      fprintf(stderr, "Unable to initialize projection %s from file %s\n\n", word, name.c_str());
    }
  }
  fclose(fp);
}

bool name_ok(const char *file, size_t max) {
  return file != nullptr && strnlen(file, max + 1) <= max;
}

// Shared by qz_read_init and qz_input_init: the selection values and times.
bool set_selection(int verbose, qz_io_descriptor *d, int pings, int lonflip, const double bounds[4],
                   const int btime_i[7], const int etime_i[7], double speedmin, double timegap, double *btime_d,
                   double *etime_d) {
  d->pings = pings;
  d->lonflip = lonflip;
  for (int i = 0; i < 4; i++) d->bounds[i] = bounds[i];
  for (int i = 0; i < 7; i++) {
    d->btime_i[i] = btime_i[i];
    d->etime_i[i] = etime_i[i];
  }
  d->speedmin = speedmin;
  d->timegap = timegap;
  // A begin time that does not convert only leaves the window open at 0.
  if (qz_get_time(verbose, d->btime_i, &d->btime_d) != QZ_SUCCESS) d->btime_d = 0.0;
  const bool end_ok = qz_get_time(verbose, d->etime_i, &d->etime_d) == QZ_SUCCESS;
  *btime_d = d->btime_d;
  *etime_d = d->etime_d;
  return end_ok;
}

void return_maxima(const qz_io_descriptor *d, int *beams_bath, int *beams_amp, int *pixels_ss) {
  *beams_bath = d->beams_bath_max;
  *beams_amp = d->beams_amp_max;
  *pixels_ss = d->pixels_ss_max;
}

}  // namespace

extern "C" {

int qz_read_init(int verbose, const char *file, int format, int pings, int lonflip, const double bounds[4],
                 const int btime_i[7], const int etime_i[7], double speedmin, double timegap, void **sonarcore_ptr,
                 double *btime_d, double *etime_d, int *beams_bath, int *beams_amp, int *pixels_ss, int *error) try {
  constexpr const char *func = "qz_read_init";
  trace_call(verbose, func, file, format);
  *sonarcore_ptr = nullptr;
  *error = QZ_ERROR_NONE;
  qz::maybe_throw_for_test(func);
  if (!name_ok(file, kMaxFileName)) {
    *error = QZ_ERROR_OPEN_FAIL;
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  qz_io_descriptor *d = new_descriptor(verbose, file, format, Mode::Read, error);
  if (d == nullptr) return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  *sonarcore_ptr = d;
  bool driver_made = false;
  // An exception past this point (a driver's, or memory) must not leave the
  // descriptor behind: discard it, then let the guard report the error.
  try {
    if (!set_selection(verbose, d, pings, lonflip, bounds, btime_i, etime_i, speedmin, timegap, btime_d, etime_d)) {
      *error = QZ_ERROR_BAD_TIME;
      discard(verbose, d, false, sonarcore_ptr);
      return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
    }
    return_maxima(d, beams_bath, beams_amp, pixels_ss);

    if (!allocate(verbose, d, &driver_made, error) || !open_files(verbose, d, error)) {
      discard(verbose, d, driver_made, sonarcore_ptr);
      return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
    }
    reset(d, pings == 0 ? 2 : pings);
    apply_projection(verbose, d);
  } catch (...) {
    discard(verbose, d, driver_made, sonarcore_ptr);
    throw;
  }
  *error = QZ_ERROR_NONE;
  return trace_return(verbose, func, d, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_write_init(int verbose, const char *file, int format, void **sonarcore_ptr, int *beams_bath, int *beams_amp,
                  int *pixels_ss, int *error) try {
  constexpr const char *func = "qz_write_init";
  trace_call(verbose, func, file, format);
  *sonarcore_ptr = nullptr;
  *error = QZ_ERROR_NONE;
  if (!name_ok(file, kMaxFileName)) {
    *error = QZ_ERROR_OPEN_FAIL;
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  qz_io_descriptor *d = new_descriptor(verbose, file, format, Mode::Write, error);
  if (d == nullptr) return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  *sonarcore_ptr = d;
  return_maxima(d, beams_bath, beams_amp, pixels_ss);

  bool driver_made = false;
  try {
    if (!allocate(verbose, d, &driver_made, error) || !open_files(verbose, d, error)) {
      discard(verbose, d, driver_made, sonarcore_ptr);
      return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
    }
    reset(d, 1);
  } catch (...) {
    discard(verbose, d, driver_made, sonarcore_ptr);
    throw;
  }
  *error = QZ_ERROR_NONE;
  return trace_return(verbose, func, d, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_input_init(int verbose, char *socket_definition, int format, int pings, int lonflip, const double bounds[4],
                  const int btime_i[7], const int etime_i[7], double speedmin, double timegap, void **sonarcore_ptr,
                  double *btime_d, double *etime_d, int *beams_bath, int *beams_amp, int *pixels_ss,
                  qz_input_open_t input_open, qz_input_read_t input_read, qz_input_close_t input_close,
                  int *error) try {
  constexpr const char *func = "qz_input_init";
  trace_call(verbose, func, socket_definition, format);
  *sonarcore_ptr = nullptr;
  *error = QZ_ERROR_NONE;
  if (!name_ok(socket_definition, QZ_PATH_MAXLINE - 1) || input_open == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  qz_io_descriptor *d = new_descriptor(verbose, socket_definition, format, Mode::Input, error);
  if (d == nullptr) return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  *sonarcore_ptr = d;

  if (!set_selection(verbose, d, pings, lonflip, bounds, btime_i, etime_i, speedmin, timegap, btime_d, etime_d)) {
    *error = QZ_ERROR_BAD_TIME;
    discard(verbose, d, false, sonarcore_ptr);
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  return_maxima(d, beams_bath, beams_amp, pixels_ss);

  bool driver_made = false;
  if (!allocate(verbose, d, &driver_made, error)) {
    discard(verbose, d, driver_made, sonarcore_ptr);
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  d->input_open = input_open;
  d->input_read = input_read;
  d->input_close = input_close;
  d->filetype = QZ_FILETYPE_INPUT;
  if (input_open(verbose, d, socket_definition, error) != QZ_SUCCESS) {
    int e = QZ_ERROR_NONE;
    if (d->input_source != nullptr) qz_freed(verbose, kSource, __LINE__, &d->input_source, &e);
    discard(verbose, d, driver_made, sonarcore_ptr);
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  reset(d, pings == 0 ? 2 : pings);
  *error = QZ_ERROR_NONE;
  return trace_return(verbose, func, d, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_close(int verbose, void **sonarcore_ptr, int *error) try {
  constexpr const char *func = "qz_close";
  trace_call(verbose, func, nullptr, 0);
  if (sonarcore_ptr == nullptr || *sonarcore_ptr == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return trace_return(verbose, func, nullptr, QZ_FAILURE, *error);
  }
  auto *d = static_cast<qz_io_descriptor *>(*sonarcore_ptr);
  int first_error = QZ_ERROR_NONE;
  bool ok = true;
  // Every step runs whatever the earlier ones gave; the first failure's error
  // is the one reported.
  auto step = [&](bool step_ok, int step_error) {
    if (!step_ok && ok) first_error = step_error != QZ_ERROR_NONE ? step_error : QZ_ERROR_BAD_DESCRIPTOR;
    ok = ok && step_ok;
  };

  int e = QZ_ERROR_NONE;
  if (d->format_free != nullptr) {
    const bool freed = d->format_free(verbose, d, &e) == QZ_SUCCESS;
    step(freed, e);
  }

  // XDR streams go before the streams under them, which they flush.
  free_xdr(verbose, &d->xdrs);
  free_xdr(verbose, &d->xdrs2);
  free_xdr(verbose, &d->xdrs3);

  if (d->driver_buffer != nullptr) {
    e = QZ_ERROR_NONE;
    qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&d->driver_buffer), &e);
  }

  e = QZ_ERROR_NONE;
  const bool arrays_freed = qz_deall_ioarrays(verbose, d, &e) == QZ_SUCCESS;
  step(arrays_freed, e);
  qz::release_interp_lists(d);

  e = QZ_ERROR_NONE;
  const bool files_closed = close_files(verbose, d, &e);
  step(files_closed, e);

  if (d->projection_active == 1) {
    d->projection_active = 0;
    qz_proj_free(verbose, &d->pjptr, &e);
  }

  void *block = d;
  e = QZ_ERROR_NONE;
  const bool released = qz_freed(verbose, kSource, __LINE__, &block, &e) == QZ_SUCCESS;
  step(released, e);
  *sonarcore_ptr = nullptr;
  *error = first_error;
  return trace_return(verbose, func, nullptr, ok ? QZ_SUCCESS : QZ_FAILURE, *error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
