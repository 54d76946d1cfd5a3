// Format 72 driver: QZ1 sounding records between the descriptor's stream and
// the compact generic store. The reader slides past bytes that do not start
// a record; the writer emits survey stores only.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/qz71/generic_stream.hpp"
#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/formats/qz71/qz1_codec.hpp"
#include "sonarcore/formats/qz71/qzr_generic.h"
#include "sonarcore/formats/qz71/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_open.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

constexpr size_t kInitialBuffer = 4096;

using qz::generic::Window;

// The next 56 bytes that start with the magic, the bytes before them
// dropped; null at the end of the data (what is left dropped too) or when
// the window cannot grow (error set).
const unsigned char *find_header(int verbose, Window &window, int *error) {
  using qz::qz1::kHeaderSize;
  for (;;) {
    const unsigned char *w = window.peek(verbose, kHeaderSize, error);
    if (w == nullptr) {
      if (*error == QZ_ERROR_NONE) window.consume_rest();
      return nullptr;
    }
    if (std::memcmp(w, qz::qz1::kMagic, sizeof(qz::qz1::kMagic)) == 0) return w;
    // Dropping bytes up to the next place the magic could begin is the same
    // as sliding one byte at a time.
    window.consume(qz::qz1::magic_shift(w, kHeaderSize));
  }
}

// Drops the n bytes that follow in the stream, or what is left of it, a
// piece at a time so a length from a damaged file never sizes the buffer.
// A length a regular file cannot hold is damaged too: nothing is dropped,
// and the next read looks for the next record from here.
void skip(int verbose, Window &window, int64_t n) {
  if (!window.fits(n)) return;
  while (n > 0) {
    const auto step = static_cast<size_t>(std::min<int64_t>(n, kInitialBuffer));
    int ignore = QZ_ERROR_NONE;
    if (window.peek(verbose, step, &ignore) == nullptr) {
      window.consume_rest();
      return;
    }
    window.consume(step);
    n -= static_cast<int64_t>(step);
  }
}

}  // namespace

extern "C" {

int qzr_alm_tovexqz1(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_tovexqz1";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = qz::generic::make_own_store(verbose, *d, error);
  if (status == QZ_SUCCESS) status = qz::generic::ensure_driver_buffer(verbose, *d, kInitialBuffer, error);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_tovexqz1(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_tovexqz1";
  qz::trace::called(verbose, kName);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qz::generic::release_own_store(verbose, *d, error);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_tovexqz1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_tovexqz1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_vrtaih *>(store_ptr);
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;

  Window window(d);
  const unsigned char *header = find_header(verbose, window, error);
  if (header == nullptr) {
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
    status = QZ_FAILURE;
  } else {
    const int32_t n = qz::qz1::decode_header(header, s);
    const int32_t size_field = qz::get_le<int32_t>(header + 4);
    const int64_t beam_bytes = qz::qz1::record_size(n) - static_cast<int64_t>(qz::qz1::kHeaderSize);
    window.consume(qz::qz1::kHeaderSize);
    if (n < 0 || n > qz::vrtaih::kCountMax) {
      // A damaged count: this record cannot be read; the next read looks
      // for the next record.
      s.kind = 0;
      *error = QZ_ERROR_UNINTELLIGIBLE;
      status = QZ_FAILURE;
    } else if (size_field < qz::qz1::record_size(n)) {
      // The count needs more bytes than the record holds, so its soundings
      // would be made of the bytes behind it: refused, and the next read
      // goes on where the record's size says it ends. A size that passes the
      // end of the data is damaged too, and skipping it would lose any
      // record inside its claim: then the next read looks for the next
      // record's magic from here, as past the end of a larger claim.
      s.kind = 0;
      *error = QZ_ERROR_UNINTELLIGIBLE;
      status = QZ_FAILURE;
      const int64_t rest = static_cast<int64_t>(size_field) - static_cast<int64_t>(qz::qz1::kHeaderSize);
      if (rest > 0 && rest <= qz::generic::kCheckedLength) {
        int ignore = QZ_ERROR_NONE;
        if (window.peek(verbose, static_cast<size_t>(rest), &ignore) != nullptr)
          window.consume(static_cast<size_t>(rest));
      } else {
        skip(verbose, window, rest);
      }
    } else if (!window.fits(beam_bytes)) {
      // Cut off by the end of the file when the record's own size agrees
      // with its count; otherwise the count is damaged and a later record
      // may still be found.
      if (size_field == qz::qz1::record_size(n)) {
        *error = QZ_ERROR_READ_EOF;
      } else {
        s.kind = 0;
        *error = QZ_ERROR_UNINTELLIGIBLE;
      }
      status = QZ_FAILURE;
    } else if (qz::vrtaih::ensure(verbose, s, qz::vrtaih::Group::Beams, n, true, error) != QZ_SUCCESS) {
      s.beams_bath = 0;
      status = QZ_FAILURE;
    } else {
      s.beams_bath = n;
      const unsigned char *beams = window.peek(verbose, static_cast<size_t>(beam_bytes), error);
      if (beams == nullptr) {
        if (*error == QZ_ERROR_NONE) {
          window.consume_rest();
          *error = QZ_ERROR_READ_EOF;
        }
        status = QZ_FAILURE;
      } else {
        qz::qz1::decode_soundings(beams, n, s);
        window.consume(static_cast<size_t>(beam_bytes));
      }
    }
  }

  d.new_kind = s.kind;
  d.new_error = *error;
  if (status == QZ_SUCCESS) {
    if (s.beams_bath > d.beams_bath_max) d.beams_bath_max = s.beams_bath;
    if (s.beams_amp > d.beams_amp_max) d.beams_amp_max = s.beams_amp;
    if (s.pixels_ss > d.pixels_ss_max) d.pixels_ss_max = s.pixels_ss;
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\n", s.kind, s.beams_bath);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_tovexqz1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_tovexqz1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_vrtaih *>(store_ptr);

  // Comments and other kinds have no QZ1 record.
  if (s.kind != QZ_DATA_DATA) return qz::generic::finish(verbose, kName, QZ_SUCCESS, error);
  if (s.beams_bath < 0 || s.beams_bath > qz::vrtaih::kCountMax ||
      (s.beams_bath > 0 && (s.bath == nullptr || s.bath_acrosstrack == nullptr || s.bath_alongtrack == nullptr))) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  }
  const auto size = static_cast<size_t>(qz::qz1::record_size(s.beams_bath));
  if (qz::generic::ensure_driver_buffer(verbose, d, size, error) != QZ_SUCCESS)
    return qz::generic::finish(verbose, kName, QZ_FAILURE, error);
  auto *buffer = reinterpret_cast<unsigned char *>(d.driver_buffer);
  qz::qz1::encode(s, buffer);
  const int status = qz::generic::write_record(d, buffer, size, error);
  return qz::generic::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
