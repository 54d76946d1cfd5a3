// Small helpers shared by the format 58 datagram codecs.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_CODEC_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_CODEC_HPP

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

// One field in either direction: io<uint16_t>(walker, store_field).
template <typename W, typename F, typename T>
inline void io(F &f, T &v) {
  f.template f<W>(v);
}

// A field of the body read in place, for the counts a codec checks before it
// stores anything. The caller has checked that the body holds it.
template <typename W>
inline W peek(const DatagramIn &in, std::size_t offset) noexcept {
  return qz::get<W>(in.body + offset, in.swap);
}

// A datagram whose counts do not fit the store or its own length.
inline int unintelligible(int *error) noexcept {
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return QZ_FAILURE;
}

// Offset of the ETX at or after `from`, or in.size when there is none; the
// bytes before it (a pad or spare byte) are skipped as the format allows.
inline std::size_t find_etx(const DatagramIn &in, std::size_t from) noexcept {
  for (std::size_t i = from; i < in.size; ++i)
    if (in.body[i] == 0x03) return i;
  return in.size;
}

// Writers of single datagrams that other codecs' record writers call.
int write_bath2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_rawbeam4(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_quality(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_ss2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);

}  // namespace qz::em710

#endif
