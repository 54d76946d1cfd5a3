// Format 71 driver: reads and writes records of the compact generic format
// between the descriptor's stream and the store, through the record codec.
#include <cstdio>

#include "sonarcore/formats/qz71/generic_stream.hpp"
#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/formats/qz71/qz71_codec.hpp"
#include "sonarcore/formats/qz71/qzr_generic.h"
#include "sonarcore/formats/qz71/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

using qz::fmt71::RecordType;
using qz::vrtaih::Group;

// save_int slot: set once a record's length could not be trusted. The format
// has no resynchronisation, so every later read is the end of the data.
constexpr int kSaveOutOfStep = 0;
// The driver's mark and the window's saved state share the descriptor's save_int array. If the
// ranges met, the window could overwrite the mark, or the mark the window's state.
static_assert(kSaveOutOfStep < qz::generic::Window::kFirstSaveSlot);

using qz::generic::Window;

void set_new(qz_io_descriptor &d, const qzsys_vrtaih &s, int error) {
  d.new_kind = s.kind;
  d.new_error = error;
}

// Takes the count as 64 bits so that a damaged value is judged before it is narrowed to int:
// 4294967301 narrowed first would become 5 and pass.
bool count_ok(int64_t n) {
  return n >= 0 && n <= qz::vrtaih::kCountMax;
}

}  // namespace

extern "C" {

// Makes only the store. No driver buffer is set up here, since the writer grows it to the size of
// the record at hand.
int qzr_alm_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qz::generic::make_own_store(verbose, *d, error);
  return qz::generic::finish(verbose, kName, status, error);
}
// The body above is a function try block. Its handler can still reach the parameters but not the
// body's locals, which is why error is handed over here.
QZ_ENTRY_CATCH(error)

int qzr_dem_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qz::generic::release_own_store(verbose, *d, error);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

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
    // Only new_error is set here, so new_kind must be set before each call of stop().
    d.new_error = *error;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  };
  // When the out-of-step mark is set nothing is peeked. The null id then leads to stop() with no
  // error set, which reports the end of the data.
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
  // Peeking does not consume, so this view starts at the id again and header_size counts the id
  // bytes too.
  const unsigned char *header = window.peek(verbose, type->header_size, error);
  if (header == nullptr) return stop();

  if (type->kind == QZ_DATA_COMMENT) {
    // A longer peek may move the window's bytes, so the text is taken from the new pointer and not
    // from header.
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
      std::fprintf(stderr, "\n%s: record at byte %d has impossible counts %lld %lld %lld\n", kName, d.file_record_pos,
                   static_cast<long long>(counts.nbath), static_cast<long long>(counts.namp),
                   static_cast<long long>(counts.nss));
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  const int64_t body = qz::fmt71::body_size(counts.nbath, counts.namp, counts.nss);
  // Asked before the arrays grow, so a body the file cannot hold does not size the store's memory.
  if (!window.fits(body)) return stop();

  const int nbath = static_cast<int>(counts.nbath);
  const int namp = static_cast<int>(counts.namp);
  const int nss = static_cast<int>(counts.nss);
  // The old elements need not survive, as decode_body fills the arrays anew; keep is therefore
  // false.
  if (qz::vrtaih::ensure(verbose, s, Group::Beams, nbath, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, s, Group::Amp, namp, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, s, Group::Pixels, nss, false, error) != QZ_SUCCESS) {
    // A failed ensure clears the count of its own group only. The other two would still describe
    // an earlier ping, so all three are cleared.
    s.beams_bath = s.beams_amp = s.pixels_ss = 0;
    d.new_error = *error;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Set only now that the arrays are long enough, and before decode_body, which is given no counts
  // and has to find them in the store.
  s.beams_bath = nbath;
  s.beams_amp = namp;
  s.pixels_ss = nss;
  // A ping without beams, amplitudes or pixels is valid and ends with its header.
  if (body > 0) {
    const unsigned char *bytes = window.peek(verbose, static_cast<size_t>(body), error);
    if (bytes == nullptr) return stop();
    qz::fmt71::decode_body(bytes, s);
    window.consume(static_cast<size_t>(body));
  }
  // Works on the decoded store, so it has to follow decode_body.
  if (type->version == qz::fmt71::Version::V1 || type->version == qz::fmt71::Version::V2)
    qz::fmt71::rebase_old_depths(s);

  // The descriptor keeps the largest counts met so far; a record that failed has returned before
  // this point.
  if (nbath > d.beams_bath_max) d.beams_bath_max = nbath;
  if (namp > d.beams_amp_max) d.beams_amp_max = namp;
  if (nss > d.pixels_ss_max) d.pixels_ss_max = nss;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 s.kind, nbath, namp, nss);
  return qz::generic::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_qzvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_qzvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_vrtaih *>(store_ptr);

  // Only surveys and comments have a record; a survey store must hold the
  // arrays its counts promise.
  const size_t size = qz::fmt71::encoded_size(s);
  // An array may be null as long as its count is 0.
  const bool arrays_missing =
      s.kind == QZ_DATA_DATA &&
      ((s.beams_bath > 0 && (s.beamflag == nullptr || s.bath == nullptr || s.bath_acrosstrack == nullptr ||
                             s.bath_alongtrack == nullptr)) ||
       (s.beams_amp > 0 && s.amp == nullptr) ||
       (s.pixels_ss > 0 && (s.ss == nullptr || s.ss_acrosstrack == nullptr || s.ss_alongtrack == nullptr)));
  if (size == 0 || arrays_missing) {
    // A refused store of a writable kind has bad counts or lacks an array; with other kinds it is
    // the kind itself that is refused.
    const bool kind_ok = s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_COMMENT;
    *error = kind_ok ? QZ_ERROR_BAD_PARAMETER : QZ_ERROR_BAD_WRITE_KIND;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (qz::generic::ensure_driver_buffer(verbose, d, size, error) != QZ_SUCCESS)
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  // Read after ensure_driver_buffer, which may have replaced the buffer.
  auto *buffer = reinterpret_cast<unsigned char *>(d.driver_buffer);
  qz::fmt71::encode(s, buffer);
  const int status = qz::generic::write_record(d, buffer, size, error);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
