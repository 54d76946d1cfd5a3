// Format 71 driver: reads and writes records of the compact generic format
// between the descriptor's stream and the store, through the record codec.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/generic/generic_stream.hpp"
#include "sonarcore/formats/generic/qz71_codec.hpp"
#include "sonarcore/formats/generic/qzr_generic.h"
#include "sonarcore/formats/generic/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

using qz::fmt71::RecordType;
using qz::vrtaih::Group;

// save_int slots: set once a record's length could not be trusted (the
// format has no resynchronisation, so every later read is the end of the
// data); the read window's position and end in the driver buffer; whether the
// stream is a regular file (0 not known yet, 1 yes, 2 no).
constexpr int kSaveOutOfStep = 0;
constexpr int kSaveWindowPos = 1;
constexpr int kSaveWindowEnd = 2;
constexpr int kSaveRegular = 3;

// Bytes read ahead at a time from a regular file: few calls into the stream
// and few system calls per megabyte.
constexpr size_t kReadAhead = size_t{1} << 17;

// A read window over the stream in the driver buffer, so that records are
// decoded where they lie. Bytes count as read when they are consumed.
class Window {
 public:
  explicit Window(qz_io_descriptor &d) : d_(d) {}

  // The next n bytes, reading ahead when they are not all in the window;
  // null when the stream ends first (or the buffer cannot grow, error set).
  const unsigned char *peek(int verbose, size_t n, int *error) {
    const size_t pos = static_cast<size_t>(d_.save_int[kSaveWindowPos]);
    const size_t have = static_cast<size_t>(d_.save_int[kSaveWindowEnd]) - pos;
    if (have >= n) return reinterpret_cast<const unsigned char *>(d_.driver_buffer) + pos;
    if (have > 0) std::memmove(d_.driver_buffer, d_.driver_buffer + pos, have);
    set(0, have);
    // Only a regular file is read ahead; a pipe gives what the record needs.
    const size_t want = regular() ? std::max(n, kReadAhead) : n;
    if (qz::generic::ensure_driver_buffer(verbose, d_, want, error) != QZ_SUCCESS) {
      set(0, 0);
      return nullptr;
    }
    const size_t got = d_.qzfp != nullptr ? std::fread(d_.driver_buffer + have, 1, want - have, d_.qzfp) : 0;
    set(0, have + got);
    return have + got >= n ? reinterpret_cast<const unsigned char *>(d_.driver_buffer) : nullptr;
  }

  void consume(size_t n) {
    set(static_cast<size_t>(d_.save_int[kSaveWindowPos]) + n, static_cast<size_t>(d_.save_int[kSaveWindowEnd]));
    qz::generic::count_bytes(d_, n);
  }

  // Drops what is left in the window (a record cut short by the end).
  void consume_rest() {
    consume(static_cast<size_t>(d_.save_int[kSaveWindowEnd] - d_.save_int[kSaveWindowPos]));
  }

  // False when a regular file cannot hold `length` more bytes from here;
  // only lengths large enough to matter for memory are checked.
  bool fits(int64_t length) {
    if (length <= qz::generic::kCheckedLength || !regular()) return true;
    struct stat st {};
    if (fstat(fileno(d_.qzfp), &st) != 0) return true;
    const off_t pos = ftello(d_.qzfp);
    if (pos < 0) return true;
    const int64_t in_window = d_.save_int[kSaveWindowEnd] - d_.save_int[kSaveWindowPos];
    return length <= static_cast<int64_t>(st.st_size) - static_cast<int64_t>(pos) + in_window;
  }

 private:
  void set(size_t pos, size_t end) {
    d_.save_int[kSaveWindowPos] = static_cast<int>(pos);
    d_.save_int[kSaveWindowEnd] = static_cast<int>(end);
  }

  bool regular() {
    if (d_.save_int[kSaveRegular] == 0) {
      struct stat st {};
      const bool reg = d_.qzfp != nullptr && fstat(fileno(d_.qzfp), &st) == 0 && S_ISREG(st.st_mode);
      d_.save_int[kSaveRegular] = reg ? 1 : 2;
    }
    return d_.save_int[kSaveRegular] == 1;
  }

  qz_io_descriptor &d_;
};


void set_new(qz_io_descriptor &d, const qzsys_vrtaih &s, int error) {
  d.new_kind = s.kind;
  d.new_error = error;
}

bool count_ok(int64_t n) { return n >= 0 && n <= qz::vrtaih::kCountMax; }


}  // namespace

extern "C" {

int qzr_alm_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qz::generic::make_own_store(verbose, *d, error);
  return qz::generic::finish(verbose, kName, status, error);
} QZ_ENTRY_CATCH(error)

int qzr_dem_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qz::generic::release_own_store(verbose, *d, error);
  return qz::generic::finish(verbose, kName, status, error);
} QZ_ENTRY_CATCH(error)

int qzr_rt_qzvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_vrtaih *>(store_ptr);
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;

  Window window(d);
  // Ends the read: the end of the data (what is left of a cut record is
  // dropped), or the memory error a window growth left.
  auto stop = [&]() {
    if (*error == QZ_ERROR_NONE) {
      window.consume_rest();
      *error = QZ_ERROR_READ_EOF;
    }
    d.new_error = *error;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  };
  const unsigned char *id = d.save_int[kSaveOutOfStep] == 0 ? window.peek(verbose, qz::fmt71::kIdSize, error) : nullptr;
  if (id == nullptr) {
    d.new_kind = s.kind;
    return stop();
  }
  const RecordType *type = qz::fmt71::find_record_type(id);
  if (type == nullptr) {
    // No resynchronisation in this format: an unknown id ends the data.
    s.kind = 0;
    window.consume(qz::fmt71::kIdSize);
    d.new_kind = s.kind;
    return stop();
  }
  s.kind = type->kind;
  d.new_kind = s.kind;
  const unsigned char *header = window.peek(verbose, type->header_size, error);
  if (header == nullptr) return stop();

  if (type->kind == QZ_DATA_COMMENT) {
    const unsigned char *text = window.peek(verbose, type->header_size + qz::fmt71::kCommentTextSize, error);
    if (text == nullptr) return stop();
    qz::fmt71::decode_comment(text + type->header_size, s);
    window.consume(type->header_size + qz::fmt71::kCommentTextSize);
    set_new(d, s, *error);
    return qz::generic::finish(verbose, kName, QZ_SUCCESS, error);
  }

  const qz::fmt71::Counts counts = qz::fmt71::decode_header(verbose, *type, header, s);
  window.consume(type->header_size);
  if (!count_ok(counts.nbath) || !count_ok(counts.namp) || !count_ok(counts.nss)) {
    // A damaged count: the record's length is unknown, so this record is
    // unintelligible and the stream ends after it.
    s.kind = 0;
    d.save_int[kSaveOutOfStep] = 1;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    set_new(d, s, *error);
    if (verbose >= 1)
      std::fprintf(stderr, "\n%s: record at byte %d has impossible counts %lld %lld %lld\n", kName,
                   d.file_record_pos, static_cast<long long>(counts.nbath), static_cast<long long>(counts.namp),
                   static_cast<long long>(counts.nss));
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  const int64_t body = qz::fmt71::body_size(counts.nbath, counts.namp, counts.nss);
  if (!window.fits(body)) return stop();

  const int nbath = static_cast<int>(counts.nbath);
  const int namp = static_cast<int>(counts.namp);
  const int nss = static_cast<int>(counts.nss);
  if (qz::vrtaih::ensure(verbose, s, Group::Beams, nbath, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, s, Group::Amp, namp, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, s, Group::Pixels, nss, false, error) != QZ_SUCCESS) {
    s.beams_bath = s.beams_amp = s.pixels_ss = 0;
    d.new_error = *error;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  s.beams_bath = nbath;
  s.beams_amp = namp;
  s.pixels_ss = nss;
  if (body > 0) {
    const unsigned char *bytes = window.peek(verbose, static_cast<size_t>(body), error);
    if (bytes == nullptr) return stop();
    qz::fmt71::decode_body(bytes, s);
    window.consume(static_cast<size_t>(body));
  }
  if (type->version == qz::fmt71::Version::V1 || type->version == qz::fmt71::Version::V2)
    qz::fmt71::rebase_old_depths(s);

  if (nbath > d.beams_bath_max) d.beams_bath_max = nbath;
  if (namp > d.beams_amp_max) d.beams_amp_max = namp;
  if (nss > d.pixels_ss_max) d.pixels_ss_max = nss;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 s.kind, nbath, namp, nss);
  return qz::generic::finish(verbose, kName, QZ_SUCCESS, error);
} QZ_ENTRY_CATCH(error)

int qzr_wt_qzvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_vrtaih *>(store_ptr);

  // Only surveys and comments have a record; a survey store must hold the
  // arrays its counts promise.
  const size_t size = qz::fmt71::encoded_size(s);
  const bool arrays_missing =
      s.kind == QZ_DATA_DATA &&
      ((s.beams_bath > 0 && (s.beamflag == nullptr || s.bath == nullptr || s.bath_acrosstrack == nullptr ||
                             s.bath_alongtrack == nullptr)) ||
       (s.beams_amp > 0 && s.amp == nullptr) ||
       (s.pixels_ss > 0 && (s.ss == nullptr || s.ss_acrosstrack == nullptr || s.ss_alongtrack == nullptr)));
  if (size == 0 || arrays_missing) {
    const bool kind_ok = s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_COMMENT;
    *error = kind_ok ? QZ_ERROR_BAD_PARAMETER : QZ_ERROR_BAD_WRITE_KIND;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (qz::generic::ensure_driver_buffer(verbose, d, size, error) != QZ_SUCCESS)
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  auto *buffer = reinterpret_cast<unsigned char *>(d.driver_buffer);
  qz::fmt71::encode(s, buffer);
  const int status = qz::generic::write_record(d, buffer, size, error);
  return qz::generic::finish(verbose, kName, status, error);
} QZ_ENTRY_CATCH(error)

}  // extern "C"
