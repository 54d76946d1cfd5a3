// Edit save files: loading, sorting and applying beam-flag edits, and
// appending new edits to the file and to its journal.
#include <sonarcore/qz_binary.h>
#include <sonarcore/qz_esf.h>
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/qz_bytes.hpp"
#include "io/qz_name_util.h"
#include "io/qz_sysutil.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

// Keeps beam-flag edits as timed records: reads them from an edit save file, sorts them, applies
// them to the flags of one ping at a time, and writes new ones out. Opening loads the old edits
// before it opens the outputs, because write mode empties the file they come from. Applying relies
// on the sorted order and on a start index carried in qz_esf from ping to ping, so pings in time
// order are found quickly. Flags changed while applying go to the journal stream; closing frees
// the edits and flushes both files.
constexpr const char *kTag3 = "ESFVERSION03";
constexpr const char *kTag2 = "ESFVERSION02";
constexpr size_t kTagLength = 12;
// Records at or after this time (or not a number) start an embedded header.
constexpr double kHeaderTime = 4294970000.0;
// By the time an embedded header is recognised, one record's worth of it has been read; this is
// what remains to be skipped.
constexpr size_t kEmbeddedRest = QZ_ESF_HEADER_SIZE - QZ_ESF_RECORD_SIZE;
// A stored beam is the ping multiplicity times this factor plus the beam number. The wide type
// keeps the product from overflowing an int.
constexpr long long kMultiplicity = QZ_ESF_MULTIPLICITY_FACTOR;

bool is_null(unsigned char flag) {
  return qz_beam_check_flag_null(flag) != 0;
}

// New flag for an action; false for an action that is not one.
bool apply_action(int action, char &flag) {
  // The flag actions add bits to those already set: 0x05 followed by the filter action becomes
  // 0x05 | 0x09 = 0x0d. Unflag and zero replace the whole flag.
  const auto f = static_cast<unsigned char>(flag);
  switch (action) {
    case QZ_ESF_FLAG_MANUAL:
      flag = static_cast<char>(f | 0x05);
      return true;
    case QZ_ESF_UNFLAG:
      flag = 0;
      return true;
    case QZ_ESF_ZERO:
      flag = 1;
      return true;
    case QZ_ESF_FLAG_FILTER:
      flag = static_cast<char>(f | 0x09);
      return true;
    case QZ_ESF_FLAG_SONAR:
      flag = static_cast<char>(f | 0x81);
      return true;
    default:
      return false;
  }
}

int write_record(FILE *fp, double time_d, int beam, int action, int *error) {
  // A stream that was not opened for output counts as success, so callers can save without
  // checking.
  if (fp == nullptr) return QZ_SUCCESS;
  unsigned char rec[QZ_ESF_RECORD_SIZE];
  // The layout is big-endian on every host: time in bytes 0 to 7, beam in 8 to 11, action in 12 to
  // 15. load_edits reads the same offsets.
  qz::put_be<double>(rec, time_d);
  qz::put_be<int32_t>(rec + 8, beam);
  qz::put_be<int32_t>(rec + 12, action);
  if (std::fwrite(rec, 1, sizeof rec, fp) != sizeof rec) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

// Overwrites the pointers without freeing or closing them, so that an uninitialised structure can
// be passed in. One still in use has to go through qz_esf_close first.
void clear(qz_esf *esf) {
  std::memset(esf->esffile, 0, sizeof esf->esffile);
  std::memset(esf->esstream, 0, sizeof esf->esstream);
  esf->byteswapped = qz_swap_check();
  esf->version = 3;
  esf->mode = QZ_ESF_MODE_EXPLICIT;
  esf->nedit = 0;
  esf->edit = nullptr;
  esf->esffp = nullptr;
  esf->essfp = nullptr;
  esf->startnextsearch = 0;
}

// Reads the edits of an existing file into esf; the file's size bounds
// every count.
int load_edits(int verbose, qz_esf *esf, long long size, int *error) {
  // An upper bound, since header bytes are counted as records too. A partial record at the end is
  // dropped by the division.
  long long nedit = size / QZ_ESF_RECORD_SIZE;
  if (nedit <= 0) return QZ_SUCCESS;
  // Keeps the size of the whole array within a 32-bit int.
  if (nedit > 0x7fffffff / static_cast<long long>(sizeof(qz_esf_edit))) {
    std::fprintf(stderr, "\nUnable to allocate memory for %lld edit events\n", nedit);
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  if (QZ_MALLOCD(verbose, static_cast<size_t>(nedit) * sizeof(qz_esf_edit), &esf->edit, error) != QZ_SUCCESS) {
    std::fprintf(stderr, "\nUnable to allocate memory for %lld edit events\n", nedit);
    esf->edit = nullptr;
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  std::memset(esf->edit, 0, static_cast<size_t>(nedit) * sizeof(qz_esf_edit));

  File fp = open_file(esf->esffile, "rb");
  if (!fp) {
    std::fprintf(stderr, "\nnedit:%lld\n", nedit);
    std::fprintf(stderr, "\nUnable to open edit save file %s\n", esf->esffile);
    int err = QZ_ERROR_NONE;
    QZ_FREED(verbose, &esf->edit, &err);
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_SUCCESS;  // the output step still follows
  }
  if (verbose >= 1) std::fprintf(stderr, "Reading %lld old edits...\n", nedit);

  // The extra zero byte ends the text, so parsing the mode cannot run past the header.
  char header[QZ_ESF_HEADER_SIZE + 1] = {};
  const bool full = std::fread(header, 1, QZ_ESF_HEADER_SIZE, fp.get()) == QZ_ESF_HEADER_SIZE;
  if (full && std::strncmp(header, kTag3, kTagLength) == 0) {
    esf->version = 3;
    nedit -= QZ_ESF_HEADER_SIZE / QZ_ESF_RECORD_SIZE;
    // A mode past an int is none: %d would wrap it into another rule.
    constexpr std::string_view kMode = "ESF Mode:";
    // The extra 1 steps over the newline that open_output writes after the tag.
    const char *text = header + kTagLength + 1;
    if (std::strncmp(text, kMode.data(), kMode.size()) == 0) {
      text += kMode.size();
      int mode = 0;
      if (qz::names::read_int(text, &mode)) esf->mode = mode;
    }
  } else if (full && std::strncmp(header, kTag2, kTagLength) == 0) {
    esf->version = 2;
    nedit -= QZ_ESF_HEADER_SIZE / QZ_ESF_RECORD_SIZE;
  } else {
    esf->version = 1;
    // Without a tag the bytes just read are records, so reading starts again from the top.
    std::rewind(fp.get());
  }

  int kept = 0;
  unsigned char rec[QZ_ESF_RECORD_SIZE];
  // The first condition keeps the records within the allocated array even when the file has grown
  // since its size was taken.
  while (kept < nedit && std::fread(rec, 1, sizeof rec, fp.get()) == sizeof rec) {
    const double t = qz::get_be<double>(rec);
    // A NaN fails this comparison and is treated as a header too. The tag's first eight bytes read
    // as a big-endian double are about 9e25, far above the limit.
    if (t < kHeaderTime) {
      qz_esf_edit &e = esf->edit[kept++];
      e.time_d = t;
      e.beam = qz::get_be<int32_t>(rec + 8);
      e.action = qz::get_be<int32_t>(rec + 12);
      e.use = 0;
    } else if (std::fseek(fp.get(), static_cast<long>(kEmbeddedRest), SEEK_CUR) != 0) {
      break;
    }
  }
  esf->nedit = kept;
  *error = QZ_ERROR_NONE;

  if (verbose >= 1) std::fprintf(stderr, "Sorting %d old edits...\n", esf->nedit);
  // Version 1 files use the coarser comparison, in step with the wider time tolerance in
  // qz_esf_apply. The sort is stable, so edits that compare equal keep their file order, which
  // decides the flag a beam ends up with.
  if (esf->nedit > 1)
    qz_mergesort(esf->edit, static_cast<size_t>(esf->nedit), sizeof(qz_esf_edit),
                 esf->version == 1 ? qz_edit_compare_coarse : qz_edit_compare);
  return QZ_SUCCESS;
}

int open_output(int verbose, const char *program_name, qz_esf *esf, bool existing, int load, int output, int *error) {
  if (output != QZ_ESF_OUTPUT_WRITE && output != QZ_ESF_OUTPUT_APPEND) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  const bool keep_old = existing && load;
  // The copy has to come before the fopen below, which empties the file in write mode.
  if (keep_old && !qz::sys::copy_file(esf->esffile, std::string(esf->esffile) + ".tmp")) {
    // Without the backup the old edits would rest only in memory.
    std::fprintf(stderr, "failed to back up esffile %s to %s.tmp\n", esf->esffile, esf->esffile);
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  // The header is left out only when appending to a file whose edits were loaded. Appending to an
  // existing file without loading puts a header in its middle, which load_edits later skips.
  const bool write_header = !(keep_old && output == QZ_ESF_OUTPUT_APPEND);
  const char *fmode = output == QZ_ESF_OUTPUT_WRITE ? "wb" : "ab";

  esf->esffp = std::fopen(esf->esffile, fmode);
  if (esf->esffp == nullptr) {
    std::fprintf(stderr, "failed to open esffile %s with file mode %s\n", esf->esffile, fmode);
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  esf->essfp = std::fopen(esf->esstream, fmode);
  if (esf->essfp == nullptr) {
    std::fprintf(stderr, "failed to open esstream %s with file mode %s\n", esf->esstream, fmode);
    *error = QZ_ERROR_OPEN_FAIL;
    // The edit file opened above stays in esf, and qz_esf_close closes it.
    return QZ_FAILURE;
  }
  if (write_header) {
    // snprintf cuts long program, user or host names at the header's end.
    char header[QZ_ESF_HEADER_SIZE] = {};
    std::snprintf(header, sizeof header,
                  "ESFVERSION03\nESF Mode: %d\nQZ-Suite Version %s\nProgram: %s\nUser: %s\nCPU: %s\nDate: %s\n",
                  esf->mode, QZ_VERSION, program_name != nullptr ? program_name : "", qz::sys::user_name().c_str(),
                  qz::sys::host_name().c_str(), qz::sys::date_text().c_str());
    // The whole zero-padded block is written, not just the text, because load_edits steps over a
    // header by its fixed size.
    if (std::fwrite(header, 1, sizeof header, esf->esffp) != sizeof header ||
        std::fwrite(header, 1, sizeof header, esf->essfp) != sizeof header) {
      *error = QZ_ERROR_WRITE_FAIL;
      return QZ_FAILURE;
    }
  }
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Natural merge: the runs already in order are merged pairwise through one
// scratch block, so a file saved in time order sorts in one pass. An element
// of the right run goes first only when it compares below the left one,
// which keeps equal elements in their order. Elements below half a pointer
// are refused, as the BSD sort the interface follows does.
int qz_mergesort(void *base, size_t nmemb, size_t size, int (*cmp)(const void *, const void *)) {
  if (size < sizeof(void *) / 2) return -1;
  if (nmemb < 2) return 0;
  if (nmemb > SIZE_MAX / size) return -1;
  auto *src = static_cast<unsigned char *>(base);
  const auto at = [size](unsigned char *p, size_t i) { return p + i * size; };
  try {
    // Holds the start of each run, with nmemb added as the end. For 3 5 1 2 9 0 the entries are 0,
    // 2, 5 and 6.
    std::vector<size_t> runs{0};
    for (size_t k = 1; k < nmemb; ++k)
      if (cmp(at(src, k), at(src, k - 1)) < 0) runs.push_back(k);
    if (runs.size() == 1) return 0;
    runs.push_back(nmemb);
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[nmemb * size]);
    if (scratch == nullptr) return -1;
    unsigned char *dst = scratch.get();
    std::vector<size_t> merged;
    // Reserved up front so that push_back does not allocate during the passes; running out of
    // memory there could leave base partly merged.
    merged.reserve(runs.size() / 2 + 2);
    while (runs.size() > 2) {
      merged.clear();
      const size_t nruns = runs.size() - 1;
      for (size_t r = 0; r < nruns; r += 2) {
        const size_t lo = runs[r];
        const size_t mid = runs[r + 1];
        // With an odd number of runs the last has no partner: hi equals mid and it is merely
        // copied. For entries 0, 2, 5, 6 the first pass merges 0 to 2 with 2 to 5 and copies 5 to
        // 6, leaving 0, 5, 6.
        const size_t hi = r + 2 <= nruns ? runs[r + 2] : mid;
        merged.push_back(lo);
        size_t i = lo, j = mid, k = lo;
        for (; i < mid && j < hi; k++) {
          const bool right = cmp(at(src, j), at(src, i)) < 0;
          std::memcpy(at(dst, k), right ? at(src, j++) : at(src, i++), size);
        }
        // One of the two runs is used up here, so one of these copies moves the rest and the other
        // moves nothing.
        std::memcpy(at(dst, k), at(src, i), (mid - i) * size);
        std::memcpy(at(dst, k + (mid - i)), at(src, j), (hi - j) * size);
      }
      merged.push_back(nmemb);
      runs.swap(merged);
      std::swap(src, dst);
    }
    // The buffers swap roles at each pass, so after an odd number of passes the sorted data lies
    // in the scratch block.
    if (src != base) std::memcpy(base, src, nmemb * size);
    return 0;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

int qz_esf_check(int verbose, const char *swathfile, char *esffile, int *found, int *error) try {
  trace_call(verbose, __func__);
  int mode = 0;
  int err = QZ_ERROR_NONE;
  char editfile[QZ_PATH_MAXLINE] = {};
  qz_pr_get_edit(verbose, swathfile, &mode, editfile, &err);
  // Without a known edit file a name is still formed, so that a new one can be created: line.dat
  // gives line.dat.esf, with found at 0.
  if (mode == 1) {
    copy_name(esffile, editfile);
    *found = 1;
  } else {
    // A name too long for the buffer stays empty; opening it then fails.
    if (!copy_name(esffile, std::string(swathfile) + ".esf")) esffile[0] = '\0';
    *found = 0;
  }
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_esf_load(int verbose, const char *program_name, const char *swathfile, int load, int output, char *esffile,
                qz_esf *esf, int *error) try {
  trace_call(verbose, __func__);
  clear(esf);
  int found = 0;
  qz_esf_check(verbose, swathfile, esffile, &found, error);
  // When output is wanted the file is opened even if no edits were found; otherwise there must be
  // something to load.
  if (output != QZ_ESF_OUTPUT_NONE || (load && found))
    return qz_esf_open(verbose, program_name, esffile, load, output, esf, error);
  *error = QZ_ERROR_NO_DATA_LOADED;
  trace_done(verbose, __func__, *error, QZ_FAILURE);
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qz_esf_open(int verbose, const char *program_name, const char *esffile, int load, int output, qz_esf *esf,
                int *error) try {
  trace_call(verbose, __func__);
  clear(esf);
  *error = QZ_ERROR_NONE;
  const std::string name = esffile != nullptr ? esffile : "";
  // The journal's name is the longer one, so a name that fits by itself can still be refused here.
  if (name.empty() || !copy_name(esf->esffile, name) || !copy_name(esf->esstream, name + ".stream")) {
    std::memset(esf->esffile, 0, sizeof esf->esffile);
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  const qz::sys::FileStatus st = qz::sys::file_status(name);
  const bool existing = st.exists && !st.directory;
  if (load && existing && load_edits(verbose, esf, st.size, error) != QZ_SUCCESS) return QZ_FAILURE;

  int status = QZ_SUCCESS;
  if (output != QZ_ESF_OUTPUT_NONE) {
    const int saved = *error;
    status = open_output(verbose, program_name, esf, existing, load, output, error);
    // Loading can succeed and still leave an error code, as when the old file would not open;
    // opening the outputs must not hide it.
    if (status == QZ_SUCCESS) *error = saved;
  }
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_esf_fixtimestamps(int verbose, qz_esf *esf, double time_d, double tolerance, int *error) try {
  // The array is not sorted again. Edits given the same time may therefore be out of beam order,
  // which qz_esf_apply detects.
  for (int i = 0; i < esf->nedit; ++i) {
    if (std::fabs(esf->edit[i].time_d - time_d) < tolerance) esf->edit[i].time_d = time_d;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_esf_apply(int verbose, qz_esf *esf, double time_d, int pingmultiplicity, int nbath, char *beamflag,
                 int *error) try {
  if (esf->nedit <= 0 || esf->edit == nullptr) return QZ_SUCCESS;
  const double t = esf->version == 1 ? QZ_ESF_MAXTIMEDIFF_X10 : QZ_ESF_MAXTIMEDIFF;
  // The codes of this ping run from lo up to but not including hi; multiplicity 1 covers the
  // factor up to twice the factor.
  const long long lo = kMultiplicity * pingmultiplicity;
  const long long hi = lo + kMultiplicity;
  const qz_esf_edit *edit = esf->edit;
  const int nedit = esf->nedit;
  auto in_ping = [&](const qz_esf_edit &e) { return e.beam >= lo && e.beam < hi && std::fabs(e.time_d - time_d) < t; };

  int start = 0;
  const int s = esf->startnextsearch;
  if (s > 0 && s < nedit) {
    // The saved index serves pings in rising time. A ping earlier than the edits on both sides of
    // it needs a search from the start.
    const bool before = time_d < edit[s].time_d - t && time_d < edit[s - 1].time_d - t;
    // Pings of the same time but another multiplicity can have their edits interleaved, so some of
    // this ping's may lie before the saved index.
    const bool other_ping =
        std::fabs(time_d - edit[s - 1].time_d) <= t && (edit[s - 1].beam < lo || edit[s - 1].beam >= hi);
    start = (before || other_ping) ? 0 : s;
  }
  int first = -1;
  int last = -1;
  // Time order lets the scan stop at the first edit later than the ping by more than the
  // tolerance.
  for (int i = start; i < nedit && time_d >= edit[i].time_d - t; ++i) {
    if (!in_ping(edit[i])) continue;
    if (first < 0) first = i;
    last = i;
  }
  // A ping without edits keeps its flags, in the implicit modes as well.
  if (first < 0) return QZ_SUCCESS;

  qz_esf_edit *ping = esf->edit;
  bool by_beam = true;  // the load's sort leaves a ping's edits in beam order
  long long previous = lo;
  for (int j = first; j <= last; ++j) {
    if (!in_ping(ping[j])) continue;
    // The use field records what became of an edit: 1 for each application, 1000 for a null beam,
    // 10000 for a beam number past nbath. The tests for use below 100 pass over edits marked with
    // the larger values.
    if (ping[j].beam % kMultiplicity >= nbath) ping[j].use += 10000;
    if (ping[j].beam < previous) by_beam = false;
    previous = ping[j].beam;
  }
  // Several edits of one beam apply in their order; the last applied gives
  // the journal's action.
  auto apply_edit = [&](qz_esf_edit &e, int i, bool &applied, int &action) {
    if (is_null(static_cast<unsigned char>(beamflag[i]))) {
      e.use += 1000;
    } else if (apply_action(e.action, beamflag[i])) {
      e.use += 1;
      applied = true;
      action = e.action;
    }
  };
  int next = first;
  for (int i = 0; i < nbath; ++i) {
    const char old = beamflag[i];
    const long long code = lo + i;
    bool applied = false;
    int action = 0;
    if (by_beam) {
      // One walk over the ping's edits serves every beam.
      for (; next <= last; ++next) {
        qz_esf_edit &e = ping[next];
        if (!in_ping(e)) continue;
        // The index stays on this edit, so it is met again when the loop reaches its own beam.
        if (e.beam > code) break;
        if (e.beam == code && e.use < 100) apply_edit(e, i, applied, action);
      }
    } else {
      // Out of beam order, the whole range is searched again for each beam; slower, but edits of
      // one beam still apply in array order.
      for (int j = first; j <= last; ++j) {
        qz_esf_edit &e = ping[j];
        if (e.beam == code && e.use < 100 && in_ping(e)) apply_edit(e, i, applied, action);
      }
    }
    // Implicit modes never revive or touch a null beam either.
    if (!applied && !is_null(static_cast<unsigned char>(old))) {
      if (esf->mode == QZ_ESF_MODE_IMPLICIT_NULL) {
        beamflag[i] = 1;
        action = QZ_ESF_ZERO;
      } else if (esf->mode == QZ_ESF_MODE_IMPLICIT_GOOD) {
        beamflag[i] = 0;
        action = QZ_ESF_UNFLAG;
      }
    }
    // Only a real change of the flag is journaled. A failed write sets error but does not stop the
    // remaining beams.
    if (beamflag[i] != old && esf->essfp != nullptr) {
      int err = QZ_ERROR_NONE;
      if (qz_ess_save(verbose, esf, time_d, static_cast<int>(code), action, &err) != QZ_SUCCESS) *error = err;
    }
  }
  // Capped at the last edit so that the index stays within the array.
  esf->startnextsearch = std::min(last + 1, nedit - 1);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_esf_save(int verbose, qz_esf *esf, double time_d, int beam, int action, int *error) try {
  return write_record(esf->esffp, time_d, beam, action, error);
}
QZ_ENTRY_CATCH(error)

int qz_ess_save(int verbose, qz_esf *esf, double time_d, int beam, int action, int *error) try {
  return write_record(esf->essfp, time_d, beam, action, error);
}
QZ_ENTRY_CATCH(error)

int qz_esf_close(int verbose, qz_esf *esf, int *error) try {
  trace_call(verbose, __func__);
  int status = QZ_SUCCESS;
  if (esf->edit != nullptr) status = QZ_FREED(verbose, &esf->edit, error);
  esf->edit = nullptr;
  esf->nedit = 0;
  // Buffered records reach the disk here; a failure means lost edits.
  for (FILE **fp : {&esf->esffp, &esf->essfp}) {
    // Both files are closed even if the first fails, and the pointers are cleared, so a second
    // call finds nothing left to release.
    if (*fp != nullptr && std::fclose(*fp) != 0) {
      *error = QZ_ERROR_WRITE_FAIL;
      status = QZ_FAILURE;
    }
    *fp = nullptr;
  }
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
