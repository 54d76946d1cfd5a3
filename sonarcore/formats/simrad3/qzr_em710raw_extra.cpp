// Format 58: extra parameters datagram ("3"). The content is kept as raw
// bytes and written back as read; content 2 (positioning-system quality
// factors) is also decoded.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Reads and writes the extra parameters datagram, keeping its variable-length content in a buffer
// that belongs to the sub-record and grows when needed. The reader derives the content size from
// the datagram's length, copies the bytes, and for content 2 also decodes them into the quality
// factor fields. The writer sends the header and the raw bytes only, so changes to the decoded
// fields do not reach the output. The sub-record must exist before either runs.
constexpr std::size_t kExtraHeader = 14;  // date, msec, counter, serial, id
constexpr std::size_t kExtraTail = 4;     // spare, ETX, checksum
// One 4-byte active system, three 2-byte settings and three 4-byte counts: 4 + 6 + 12 = 22.
constexpr std::size_t kQualityFixed = 22;
constexpr int kQualityContent = 2;

// The same field order serves both directions; its sizes, 4 + 4 + 2 + 2 + 2, must add up to
// kExtraHeader.
template <typename F>
void extra_header(F &f, qzsys_simrad3_extraparameters &x) {
  io<int32_t>(f, x.xtr_date);
  io<int32_t>(f, x.xtr_msec);
  io<uint16_t>(f, x.xtr_count);
  io<uint16_t>(f, x.xtr_serial);
  io<uint16_t>(f, x.xtr_id);
}

// Quality factors of the three positioning systems. The counts are checked
// against the room of the sub-record and the content's size; content that
// does not hold what it declares decodes to no quality factors.
void decode_quality(qzsys_simrad3_extraparameters &x, int swap) {
  // Clearing comes first so that an early return cannot leave factors from a previous datagram.
  x.xtr_pqf_activepositioning = 0;
  std::memset(x.xtr_pqf_qfsetting, 0, sizeof(x.xtr_pqf_qfsetting));
  std::memset(x.xtr_pqf_nqf, 0, sizeof(x.xtr_pqf_nqf));
  std::memset(x.xtr_pqf_qfvalues, 0, sizeof(x.xtr_pqf_qfvalues));
  std::memset(x.xtr_pqf_qflimits, 0, sizeof(x.xtr_pqf_qflimits));
  const auto size = static_cast<std::size_t>(x.xtr_data_size);
  if (size < kQualityFixed) return;
  const auto *c = reinterpret_cast<const unsigned char *>(x.xtr_data);
  int nqf[QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS];
  std::size_t pairs = 0;
  bool fits = true;
  for (int i = 0; i < QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS; ++i) {
    // The counts follow the active system and the settings, at offsets 10, 14 and 18.
    nqf[i] = qz::get<int32_t>(c + 10 + 4 * i, swap);
    if (nqf[i] < 0 || nqf[i] > QZSYS_SIMRAD3_NUMQUALITYFACTORS)
      fits = false;
    else
      pairs += static_cast<std::size_t>(nqf[i]);
  }
  // Each pair is a 4-byte value and a 4-byte limit. Counts of 2, 1 and 0 make 3 pairs, so the
  // content must hold at least 22 + 24 = 46 bytes.
  if (!fits || size < kQualityFixed + 8 * pairs) return;
  qz::Reader r(c, swap);
  x.xtr_pqf_activepositioning = r.read<int32_t>();
  for (short &q : x.xtr_pqf_qfsetting) q = r.read<int16_t>();
  for (int &n : x.xtr_pqf_nqf) n = r.read<int32_t>();
  // Pairs are stored back to back, system by system, so the reader moves through them without
  // computing offsets.
  for (int i = 0; i < QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS; ++i)
    for (int k = 0; k < nqf[i]; ++k) {
      x.xtr_pqf_qfvalues[i][k] = r.read<int32_t>();
      x.xtr_pqf_qflimits[i][k] = r.read<int32_t>();
    }
}

int read_extra(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_PARAMETER;
  store->type = QZSYS_SIMRAD3_EXTRAPARAMETERS;
  store->sonar = in.sonar;
  qzsys_simrad3_extraparameters *x = store->extraparameters;
  // The content runs to the spare byte before ETX.
  if (x == nullptr || in.size < kExtraHeader + kExtraTail) return unintelligible(error);
  // For a size of 60 the content is 42 bytes at offsets 14 to 55, with the spare byte at 56 and
  // ETX at 57.
  const std::size_t size = in.size - kExtraHeader - kExtraTail;

  // The buffer is reused when large enough and never shrinks, so xtr_nalloc can exceed
  // xtr_data_size.
  if (size > static_cast<std::size_t>(x->xtr_nalloc)) {
    const int status = QZ_REALLOCD(verbose, size, &x->xtr_data, error);
    if (status != QZ_SUCCESS) {
      // Zero sizes keep later code from counting on the old buffer's room, and the next non-empty
      // datagram allocates again.
      x->xtr_nalloc = 0;
      x->xtr_data_size = 0;
      return status;
    }
    x->xtr_nalloc = static_cast<int>(size);
  }
  Decode dec{qz::Reader(in.body, in.swap)};
  extra_header(dec, *x);
  store->date = x->xtr_date;
  store->msec = x->xtr_msec;
  // The size and bytes must be in place before decode_quality, which works from the sub-record and
  // not from the datagram.
  x->xtr_data_size = static_cast<int>(size);
  // Empty content may come with no buffer at all, and memcpy must not be given a null pointer even
  // for zero bytes.
  if (size > 0) std::memcpy(x->xtr_data, in.body + kExtraHeader, size);
  // Other contents leave the quality fields as they were, so check xtr_id before using them.
  if (x->xtr_id == kQualityContent) decode_quality(*x, in.swap);

  if (verbose >= 5) {
    fprintf(stderr, "\ndbg5  extra parameters read:\n");
    fprintf(stderr, "dbg5       date:%d msec:%d count:%d serial:%d id:%d\n", x->xtr_date, x->xtr_msec, x->xtr_count,
            x->xtr_serial, x->xtr_id);
    fprintf(stderr, "dbg5       xtr_data_size:%d xtr_nalloc:%d\n", x->xtr_data_size, x->xtr_nalloc);
    if (x->xtr_id == kQualityContent) {
      fprintf(stderr, "dbg5       xtr_pqf_activepositioning:%d\n", x->xtr_pqf_activepositioning);
      for (int i = 0; i < QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS; ++i) {
        fprintf(stderr, "dbg5       positioning system:%d qfsetting:%d nqf:%d\n", i + 1, x->xtr_pqf_qfsetting[i],
                x->xtr_pqf_nqf[i]);
        for (int k = 0; k < x->xtr_pqf_nqf[i]; ++k)
          fprintf(stderr, "dbg5       quality factor:%d value:%d limit:%d\n", k, x->xtr_pqf_qfvalues[i][k],
                  x->xtr_pqf_qflimits[i][k]);
      }
    }
  }
  *goodend = in.size > kExtraHeader + size + 1 && in.body[kExtraHeader + size + 1] == 0x03;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// A negative size, one beyond the allocation, or a missing buffer is refused before begin(),
// leaving the output untouched.
int write_extra(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_extraparameters *x = store->extraparameters;
  if (x == nullptr || x->xtr_data_size < 0 || x->xtr_data_size > x->xtr_nalloc ||
      (x->xtr_data_size > 0 && x->xtr_data == nullptr))
    return unintelligible(error);
  out.begin('3', store->sonar);
  Encode enc{out};
  extra_header(enc, *x);
  out.bytes(x->xtr_data, static_cast<std::size_t>(x->xtr_data_size));
  // This is the spare byte the reader counts in kExtraTail; without it ETX would sit one byte
  // early.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Naming the sub-record makes the reading loop create it before read_extra is called.
constexpr ReadEntry kReaders[] = {{'3', Role::Record, read_extra, SubRecord::ExtraParameters}};
constexpr WriteEntry kWriters[] = {{QZ_DATA_PARAMETER, 0, write_extra}};

}  // namespace

Codecs extra_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
