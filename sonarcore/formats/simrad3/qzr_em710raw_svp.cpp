// Format 58: surface sound speed ("G"), transducer tilt ("J") and the sound
// velocity profile with 16-bit ("V") and 32-bit ("U") entries.
#include <cstdio>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Sizes count from the start of the datagram body. The 16-bit entry count is the last header
// field, at byte 12, so the entries start at byte 14.
constexpr std::size_t kSeriesHeader = 14;   // date, msec, counter, serial, n
constexpr std::size_t kProfileHeader = 24;  // ... origin date and time, n, depth resolution

// The two view overloads let one reader and one writer template serve both sub-records. The braces
// fill SeriesView by position, so their order must follow its fields.
SeriesView view(qzsys_simrad3_ssv &s) {
  return {s.ssv_date, s.ssv_msec, s.ssv_count, s.ssv_serial, s.ssv_ndata, s.ssv_time, s.ssv_ssv};
}
SeriesView view(qzsys_simrad3_tilt &t) {
  return {t.tlt_date, t.tlt_msec, t.tlt_count, t.tlt_serial, t.tlt_ndata, t.tlt_time, t.tlt_tilt};
}

void print_series(const char *what, SeriesView v, const char *heading) {
  fprintf(stderr, "\ndbg5  %s:\n", what);
  fprintf(stderr, "dbg5       date:       %d\ndbg5       msec:       %d\n", v.date, v.msec);
  fprintf(stderr, "dbg5       count:      %d\ndbg5       serial:     %d\n", v.count, v.serial);
  fprintf(stderr, "dbg5       ndata:      %d\n", v.ndata);
  fprintf(stderr, "%s", heading);
  // Indexes by the count unchecked: both callers bring it within 0 to 256 first.
  for (int j = 0; j < v.ndata; ++j) fprintf(stderr, "dbg5        %3d  %7d  %7d\n", j, v.time[j], v.value[j]);
}

void print_profile(const char *what, const qzsys_simrad3 &s) {
  fprintf(stderr, "\ndbg5  %s:\n", what);
  fprintf(stderr, "dbg5       use date:   %d\ndbg5       use msec:   %d\n", s.svp_use_date, s.svp_use_msec);
  fprintf(stderr, "dbg5       count:      %d\ndbg5       serial:     %d\n", s.svp_count, s.svp_serial);
  fprintf(stderr, "dbg5       origin date:%d\ndbg5       origin msec:%d\n", s.svp_origin_date, s.svp_origin_msec);
  fprintf(stderr, "dbg5       num:        %d\ndbg5       depth res:  %d\n", s.svp_num, s.svp_depth_res);
  fprintf(stderr, "dbg5       count    depth    speed\n");
  for (int j = 0; j < s.svp_num; ++j) fprintf(stderr, "dbg5        %d   %d   %d\n", j, s.svp_depth[j], s.svp_vel[j]);
}

// Gives the units of the stored integers: a tilt of 150 is 1.50 degrees, a sound speed of 15000 is
// 1500.0 m/s.
const char *series_heading(int type) {
  return type == QZSYS_SIMRAD3_TILT ? "dbg5       count    time (msec)    tilt (0.01 deg)\n"
                                    : "dbg5       count    time (msec)    ssv (0.1 m/s)\n";
}

// Second byte of the 4-byte tail (spare, ETX, checksum).
bool tail_etx(const DatagramIn &in, std::size_t at) {
  // A body that stops before the ETX gives false, not a failure, so the decoded record is kept and
  // only goodend tells of it.
  return at + 1 < in.size && in.body[at + 1] == 0x03;
}

// Reads "G" or "J": Member picks the sub-record, Kind and Type label the store. The labels are set
// before the checks, so they stand even when the read fails.
template <typename Sub, Sub *qzsys_simrad3::*Member, int Kind, int Type>
int read_series(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                int *error) {
  *goodend = 0;
  store->kind = Kind;
  store->type = Type;
  store->sonar = in.sonar;
  Sub *sub = store->*Member;
  if (sub == nullptr || in.size < kSeriesHeader) return unintelligible(error);
  // The count is peeked ahead of decoding so that the size check covers every entry before one is
  // read.
  const std::size_t n = peek<uint16_t>(in, 12);
  // Each entry is two 16-bit values: with n = 3 the entries end at 14 + 12 = 26, and the ETX is
  // expected at byte 27.
  const std::size_t end = kSeriesHeader + 4 * n;
  if (in.size < end) return unintelligible(error);

  SeriesView v = view(*sub);
  Decode dec{qz::Reader(in.body, in.swap)};
  series_header(dec, v);
  store->date = v.date;
  store->msec = v.msec;
  // Surplus entries are dropped, but the tail is still sought after all n: for n = 300, 256 are
  // kept and end stays 1214.
  const std::size_t kept = n < 256 ? n : 256;
  for (std::size_t j = 0; j < kept; ++j) {
    io<uint16_t>(dec, v.time[j]);
    io<uint16_t>(dec, v.value[j]);  // tilt too: its 16 bits go back out unchanged
  }
  // Replaces the count taken from the header, which may exceed what was kept.
  v.ndata = static_cast<int>(kept);
  if (verbose >= 5) print_series("series datagram read", v, series_heading(Type));
  *goodend = tail_etx(in, end);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

template <typename Sub, Sub *qzsys_simrad3::*Member, unsigned char TypeByte>
int write_series(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  Sub *sub = store->*Member;
  if (sub == nullptr) return unintelligible(error);
  SeriesView v = view(*sub);
  // Refuses a bad count instead of clipping it, before the print loop uses it and before any
  // output is begun.
  if (v.ndata < 0 || v.ndata > 256) return unintelligible(error);
  if (verbose >= 5)
    print_series("series datagram to write", v,
                 series_heading(TypeByte == 'J' ? QZSYS_SIMRAD3_TILT : QZSYS_SIMRAD3_SURFACESOUNDSPEED));
  out.begin(TypeByte, store->sonar);
  Encode enc{out};
  series_header(enc, v);
  for (int j = 0; j < v.ndata; ++j) {
    io<uint16_t>(enc, v.time[j]);
    io<uint16_t>(enc, v.value[j]);
  }
  // The spare byte that opens the four-byte tail.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Profiles: W is the wire type of depth and speed.
template <typename W, int Type>
int read_profile(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_VELOCITY_PROFILE;
  store->type = Type;
  store->sonar = in.sonar;
  if (in.size < kProfileHeader) return unintelligible(error);
  const std::size_t n = peek<uint16_t>(in, 20);
  // An entry is a depth and a speed of W: 100 entries end at 24 + 400 = 424 for "V" and at 24 +
  // 800 = 824 for "U".
  const std::size_t end = kProfileHeader + 2 * sizeof(W) * n;
  if (in.size < end) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  profile_header(dec, *store);
  // The record takes the time the profile came into use, not its origin time.
  store->date = store->svp_use_date;
  store->msec = store->svp_use_msec;
  const std::size_t kept = n < QZSYS_SIMRAD3_MAXSVP ? n : QZSYS_SIMRAD3_MAXSVP;
  for (std::size_t j = 0; j < kept; ++j) {
    io<W>(dec, store->svp_depth[j]);
    io<W>(dec, store->svp_vel[j]);
  }
  store->svp_num = static_cast<int>(kept);
  if (verbose >= 5) print_profile("sound velocity profile read", *store);
  *goodend = tail_etx(in, end);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// True when every depth and speed fits the 16-bit entries of "V".
bool fits_narrow(const qzsys_simrad3 &s) {
  // The range is that of unsigned 16 bits: 65535 fits, 65536 or any negative value does not.
  for (int j = 0; j < s.svp_num; ++j)
    if (s.svp_depth[j] < 0 || s.svp_depth[j] > 0xFFFF || s.svp_vel[j] < 0 || s.svp_vel[j] > 0xFFFF) return false;
  return true;
}

// One writer for both: the store's type picks 16-bit entries for "V", unless
// a value would not fit them (a profile a program inserted): then "U".
int write_profile(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  // Must come first, since both fits_narrow and print_profile index by this count.
  if (store->svp_num < 0 || store->svp_num > QZSYS_SIMRAD3_MAXSVP) return unintelligible(error);
  // One value out of range, such as a depth of 70000, widens the whole profile. A store typed as
  // "U" stays 32-bit even when its values would fit.
  const bool narrow = store->type == QZSYS_SIMRAD3_SVP && fits_narrow(*store);
  if (verbose >= 5) print_profile("sound velocity profile to write", *store);
  // The type byte and the entry width below must follow the same flag, because readers derive the
  // width from the type byte.
  out.begin(narrow ? 'V' : 'U', store->sonar);
  Encode enc{out};
  profile_header(enc, *store);
  for (int j = 0; j < store->svp_num; ++j) {
    if (narrow) {
      io<uint16_t>(enc, store->svp_depth[j]);
      io<uint16_t>(enc, store->svp_vel[j]);
    } else {
      io<int32_t>(enc, store->svp_depth[j]);
      io<int32_t>(enc, store->svp_vel[j]);
    }
  }
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Role::Record makes the reading loop return each of these at once instead of gathering it into a
// ping. The last field names the sub-record to be ensured before the reader runs.
constexpr ReadEntry kReaders[] = {
    {'G', Role::Record,
     read_series<qzsys_simrad3_ssv, &qzsys_simrad3::ssv, QZ_DATA_SSV, QZSYS_SIMRAD3_SURFACESOUNDSPEED>, SubRecord::Ssv},
    {'J', Role::Record, read_series<qzsys_simrad3_tilt, &qzsys_simrad3::tilt, QZ_DATA_TILT, QZSYS_SIMRAD3_TILT>,
     SubRecord::Tilt},
    {'V', Role::Record, read_profile<uint16_t, QZSYS_SIMRAD3_SVP>, SubRecord::None},
    {'U', Role::Record, read_profile<int32_t, QZSYS_SIMRAD3_SVP2>, SubRecord::None},
};
// A required type of 0 matches any store type, so the one profile entry serves both widths and
// write_profile chooses between them.
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_SSV, 0, write_series<qzsys_simrad3_ssv, &qzsys_simrad3::ssv, 'G'>},
    {QZ_DATA_TILT, 0, write_series<qzsys_simrad3_tilt, &qzsys_simrad3::tilt, 'J'>},
    {QZ_DATA_VELOCITY_PROFILE, 0, write_profile},
};

}  // namespace

Codecs svp_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
