// Formats 56 and 57: sound velocity profile with 16-bit ("V") and 32-bit
// ("U") entries, on format 58's header layout.
//
// 24-byte header (use date and time, counter, serial, origin date and time,
// n, depth resolution), n entries of depth and speed (2 x uint16 or
// 2 x int32), then spare, ETX and checksum; length field 4n + 32 or 8n + 32.
#include <cstdio>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

constexpr std::size_t kProfileHeader = 24;

void print_profile(bool reading, const char *function, qzsys_simrad2 &s) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  qz::em710::Print pr;
  qz::em710::profile_header(pr, s);
  std::fprintf(stderr, "dbg5       count    depth    speed\n");
  for (int j = 0; j < s.svp_num; ++j) std::fprintf(stderr, "dbg5        %d   %d   %d\n", j, s.svp_depth[j], s.svp_vel[j]);
}

// W is the wire type of depth and speed.
template <typename W, int Type>
int read_profile(int verbose, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_VELOCITY_PROFILE;
  store->type = Type;
  store->sonar = in.sonar;
  if (in.size < kProfileHeader) return unintelligible(error);
  const std::size_t n = peek<uint16_t>(in, 20);
  const std::size_t end = kProfileHeader + 2 * sizeof(W) * n;
  if (in.size < end) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  qz::em710::profile_header(dec, *store);
  store->date = store->svp_use_date;
  store->msec = store->svp_use_msec;
  // Entries beyond the store's room are passed over.
  const std::size_t kept = n < QZSYS_SIMRAD2_MAXSVP ? n : QZSYS_SIMRAD2_MAXSVP;
  for (std::size_t j = 0; j < kept; ++j) {
    io<W>(dec, store->svp_depth[j]);
    io<W>(dec, store->svp_vel[j]);
  }
  store->svp_num = static_cast<int>(kept);
  *goodend = end + 1 < in.size && in.body[end + 1] == 0x03;
  if (verbose >= 5) print_profile(true, Type == QZSYS_SIMRAD2_SVP ? "qzr_em300raw_rd_svp" : "qzr_em300raw_rd_svp2", *store);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

template <typename W>
int write_profile(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  constexpr bool narrow = sizeof(W) == 2;
  if (store->svp_num < 0 || store->svp_num > QZSYS_SIMRAD2_MAXSVP) return unintelligible(error);
  if (verbose >= 5) print_profile(false, narrow ? "qzr_em300raw_wr_svp" : "qzr_em300raw_wr_svp2", *store);
  out.begin(narrow ? 'V' : 'U', store->sonar);
  Encode enc{out};
  qz::em710::profile_header(enc, *store);
  for (int j = 0; j < store->svp_num; ++j) {
    io<W>(enc, store->svp_depth[j]);
    io<W>(enc, store->svp_vel[j]);
  }
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

int read_svp(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_profile<uint16_t, QZSYS_SIMRAD2_SVP>(verbose, store, in, goodend, error);
}
int read_svp2(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_profile<int32_t, QZSYS_SIMRAD2_SVP2>(verbose, store, in, goodend, error);
}
int write_svp(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_profile<uint16_t>(verbose, store, out, error);
}
int write_svp2(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_profile<int32_t>(verbose, store, out, error);
}

}  // namespace qz::em300
