// Format 51 driver: datagram layouts shared by its reader and writer.
#ifndef SONARCORE_FORMATS_SIMRAD_QZR_EMOLDRAW_HPP
#define SONARCORE_FORMATS_SIMRAD_QZR_EMOLDRAW_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/qzsys_simrad.h"

namespace qz::emoldraw {

enum class Codec { kStart, kStop, kParameter, kPosition, kSvp, kEm1000Bath, kEm12Bath, kEm121Bath, kSs, kSsPhase };

// One datagram kind: its label, body size (end byte and checksum included),
// record kind on reading, sonar side and codec.
struct Layout {
  uint16_t label;
  int body_size;
  int kind;
  int side;  // 0 single head, +1 / -1 the two heads of an EM12D
  Codec codec;
};

constexpr int kStx = 0x02;
constexpr int kEtx = 0x03;
constexpr int kMaxBody = 1468;

// The layout of a label; null for a label that is not one of the format's.
const Layout *layout_of(unsigned label) noexcept;
// The layout of the first label with this codec and side.
const Layout &layout_for(Codec codec, int side) noexcept;

inline bool is_bath(Codec c) noexcept { return c == Codec::kEm1000Bath || c == Codec::kEm12Bath || c == Codec::kEm121Bath; }
inline bool is_ss(Codec c) noexcept { return c == Codec::kSs || c == Codec::kSsPhase; }

// Sum of the body bytes before the end byte, modulo 65536.
uint16_t checksum(const unsigned char *body, int body_size) noexcept;

// Body decoders: 0, or -9 for a datagram whose counts do not fit the body or
// the store (the store is then left as it was).
int decode(const Layout &l, const unsigned char *body, qzsys_simrad &s, bool first, bool &more);

// Body encoders of the non-sidescan datagrams: fill `body` (body_size bytes,
// end byte and checksum included). May normalise stored values as they are
// written (longitudes, flagged depths).
void encode(const Layout &l, unsigned char *body, qzsys_simrad &s);

// Sidescan: the beam runs of a ping, each fitting one body.
struct SsRun {
  int first;
  int last;
};
// Samples of beam i that the writer takes (cut so that a beam alone fits a
// body and never reaches outside the raw sample array).
int ss_write_samples(const qzsys_simrad_survey &p, int i, int bytes_per_sample, int limit);
// Fills `runs` (room for 121) and returns their number.
int ss_runs(const qzsys_simrad_survey &p, bool phase, SsRun *runs);
void encode_ss(const Layout &l, unsigned char *body, const qzsys_simrad &s, const SsRun &run, int nruns, int k);

}  // namespace qz::emoldraw

extern "C" {
int qzr_alm_emoldraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_emoldraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_emoldraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_emoldraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_emoldraw_chk_label(int verbose, void *sonarcore_ptr, const unsigned char label[2]);
}

#endif
