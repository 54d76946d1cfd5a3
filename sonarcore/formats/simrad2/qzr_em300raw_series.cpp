// Formats 56 and 57: heading ("H"), surface sound speed ("G"), mechanical
// tilt ("J") and extra parameters ("3") datagrams.
//
// The three sample datagrams: a 14-byte header (date, msec, counter, serial,
// n), n samples of 16-bit time and value, then a status byte (heading) or a
// spare byte, ETX and checksum; length field 22 + 4n. Format 58's layouts.
// Extra parameters: date, msec, counter, serial, 16-bit content id, s
// content bytes, spare, ETX, checksum; length field 22 + s.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

using qz::em710::SeriesView;

// Also the offset of the first sample, or of the content bytes in an extra parameters datagram.
// The last two header bytes, at offset 12, hold the sample count or the content id.
constexpr std::size_t kSeriesHeader = 14;
constexpr std::size_t kTail = 4;  // status or spare, ETX, checksum

// The three views give differently named sub-records one shape, so that read_series and
// write_series can be written once. The initialisers are positional: date, msec, counter, serial,
// sample count, times, values. Swapping two of them would compile and silently exchange the
// fields.
SeriesView view(qzsys_simrad2_heading &h) {
  return {h.hed_date, h.hed_msec, h.hed_count, h.hed_serial, h.hed_ndata, h.hed_time, h.hed_heading};
}
SeriesView view(qzsys_simrad2_ssv &s) {
  return {s.ssv_date, s.ssv_msec, s.ssv_count, s.ssv_serial, s.ssv_ndata, s.ssv_time, s.ssv_ssv};
}
SeriesView view(qzsys_simrad2_tilt &t) {
  return {t.tlt_date, t.tlt_msec, t.tlt_count, t.tlt_serial, t.tlt_ndata, t.tlt_time, t.tlt_tilt};
}

// Loops to v.ndata without checking it, so both callers bound it first: read_series by clamping
// it, write_series by refusing a count out of range.
void print_series(bool reading, const char *function, const qzsys_simrad2 &s, SeriesView v, const char *heading) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       date:            %d\ndbg5       msec:            %d\n", s.date, s.msec);
  std::fprintf(stderr, "dbg5       count:           %d\ndbg5       serial:          %d\n", v.count, v.serial);
  std::fprintf(stderr, "dbg5       ndata:           %d\n%s", v.ndata, heading);
  for (int i = 0; i < v.ndata; ++i) std::fprintf(stderr, "dbg5        %4d      %7d          %7d\n", i, v.time[i], v.value[i]);
}

// The constants that tell the three sample datagrams apart. The strings matter only to the debug
// listing; kind and type label the record, and type_byte opens the written datagram.
struct Series {
  int kind;
  int type;
  unsigned char type_byte;
  const char *heading;
  const char *reader;
  const char *writer;
};

constexpr Series kHeading{QZ_DATA_HEADING, QZSYS_SIMRAD2_HEADING, 'H',
                          "dbg5       count    time (msec)    heading (0.01 deg)\n", "qzr_em300raw_rd_heading",
                          "qzr_em300raw_wr_heading"};
constexpr Series kSsv{QZ_DATA_SSV, QZSYS_SIMRAD2_SSV, 'G', "dbg5       count    time (msec)    ssv (0.1 m/s)\n",
                      "qzr_em300raw_rd_ssv", "qzr_em300raw_wr_ssv"};
constexpr Series kTilt{QZ_DATA_TILT, QZSYS_SIMRAD2_TILT, 'J', "dbg5       count    time (msec)    tilt (0.01 deg)\n",
                       "qzr_em300raw_rd_tilt", "qzr_em300raw_wr_tilt"};

// Reads a sample datagram into `sub`; `status` receives the heading's status
// byte (null for the others, whose byte is a spare).
template <typename Sub>
int read_series(const Series &k, int verbose, qzsys_simrad2 *store, Sub *sub, int *status, const DatagramIn &in,
                int *goodend, int *error) {
  *goodend = 0;
  // Set ahead of the checks, so a refused datagram still leaves the record labelled with what it
  // was.
  store->kind = k.kind;
  store->type = k.type;
  store->sonar = in.sonar;
  if (sub == nullptr || in.size < kSeriesHeader) return unintelligible(error);
  // The count is peeked ahead of the decoder because the size check and the clamp both need it
  // before anything is stored. With n = 3, end is 14 + 12 = 26: the status or spare byte is at 26,
  // the ETX at 27 and the checksum at 28 and 29.
  const std::size_t n = peek<uint16_t>(in, 12);
  const std::size_t end = kSeriesHeader + 4 * n;
  if (in.size < end) return unintelligible(error);

  // Header and samples are stored through this view; nothing else here writes them to the
  // sub-record.
  SeriesView v = view(*sub);
  Decode dec{qz::Reader(in.body, in.swap)};
  qz::em710::series_header(dec, v);
  store->date = v.date;
  store->msec = v.msec;
  // Samples beyond the sub-record's room are passed over by the datagram's
  // length; the record keeps the first ones and says it is incomplete.
  const std::size_t kept = n < QZSYS_SIMRAD2_MAXATTITUDE ? n : QZSYS_SIMRAD2_MAXATTITUDE;
  // Surplus samples need no skipping in the decoder, because the tail below is addressed from
  // `end`, which counts all n of them.
  for (std::size_t i = 0; i < kept; ++i) {
    io<uint16_t>(dec, v.time[i]);
    io<uint16_t>(dec, v.value[i]);  // tilt too: its 16 bits go back out unchanged
  }
  // Must come after series_header, which has just decoded the datagram's full count. The clamped
  // value is what the listing and a later write_series will use.
  v.ndata = static_cast<int>(kept);
  // A datagram cut off after its samples is still accepted: the status keeps its former value and
  // goodend stays 0.
  if (in.size >= end + kTail) {
    if (status != nullptr) *status = in.body[end];
    *goodend = in.body[end + 1] == 0x03;
  }
  if (verbose >= 5) print_series(true, k.reader, *store, v, k.heading);
  // Refused only here, after samples, time and status are stored, so that the caller has the
  // partial record along with the failure.
  if (kept < n) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Takes the last byte as a plain value: the heading's status, or 0 where that byte is a spare. The
// count is checked before begin(), so a refused record puts nothing into `out`.
template <typename Sub>
int write_series(const Series &k, int verbose, qzsys_simrad2 *store, Sub *sub, int status, DatagramOut &out,
                 int *error) {
  if (sub == nullptr) return unintelligible(error);
  SeriesView v = view(*sub);
  if (v.ndata < 0 || v.ndata > QZSYS_SIMRAD2_MAXATTITUDE) return unintelligible(error);
  if (verbose >= 5) print_series(false, k.writer, *store, v, k.heading);
  out.begin(k.type_byte, store->sonar);
  Encode enc{out};
  qz::em710::series_header(enc, v);
  for (int i = 0; i < v.ndata; ++i) {
    io<uint16_t>(enc, v.time[i]);
    io<uint16_t>(enc, v.value[i]);
  }
  out.put<uint8_t>(static_cast<uint8_t>(status));
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Shared by reader, writer and listing code alike in principle, but used here for Decode and
// Encode; its widths add up to the 14 bytes of kSeriesHeader, after which the content bytes start.
template <typename F>
void extra_header(F &f, qzsys_simrad2_extraparameters &x) {
  io<int32_t>(f, x.xtr_date, "xtr_date");
  io<int32_t>(f, x.xtr_msec, "xtr_msec");
  io<uint16_t>(f, x.xtr_count, "xtr_count");
  io<uint16_t>(f, x.xtr_serial, "xtr_serial");
  io<uint16_t>(f, x.xtr_id, "xtr_id");
}

void print_extra(bool reading, const char *function, const qzsys_simrad2 &s, const qzsys_simrad2_extraparameters &x) {
  // Both directions head the list alike.
  (void)reading;
  std::fprintf(stderr, "\ndbg5  Values read in SONARCORE function <%s>\n", function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       date:            %d\ndbg5       msec:            %d\n", s.date, s.msec);
  std::fprintf(stderr, "dbg5       xtr_id:          %d\ndbg5       xtr_data_size:   %d\n", x.xtr_id, x.xtr_data_size);
  std::fprintf(stderr, "dbg5       xtr_nalloc:      %d\n", x.xtr_nalloc);
}

}  // namespace

int read_heading(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  qzsys_simrad2_heading *h = store->heading;
  // The status address is formed only for a sub-record that exists. A null `h` is passed on and
  // refused inside read_series, so this guard need not report anything.
  return read_series(kHeading, verbose, store, h, h != nullptr ? &h->hed_heading_status : nullptr, in, goodend, error);
}
int read_ssv(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_series(kSsv, verbose, store, store->ssv, nullptr, in, goodend, error);
}
int read_tilt(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_series(kTilt, verbose, store, store->tilt, nullptr, in, goodend, error);
}
int write_heading(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  qzsys_simrad2_heading *h = store->heading;
  // As in the reader, the guard only avoids touching a null sub-record; write_series does the
  // refusing.
  return write_series(kHeading, verbose, store, h, h != nullptr ? h->hed_heading_status : 0, out, error);
}
int write_ssv(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_series(kSsv, verbose, store, store->ssv, 0, out, error);
}
int write_tilt(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_series(kTilt, verbose, store, store->tilt, 0, out, error);
}

// Unlike the sample datagrams, this one has no count of its own: the content length comes from the
// datagram's size, and the content goes into a buffer that grows on demand.
int read_extraparameters(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend,
                         int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_PARAMETER;
  store->type = QZSYS_SIMRAD2_EXTRAPARAMETERS;
  store->sonar = in.sonar;
  qzsys_simrad2_extraparameters *x = store->extraparameters;
  // A length field below 22 leaves no room for the header and tail.
  if (x == nullptr || in.size < kSeriesHeader + kTail) return unintelligible(error);
  // The check above keeps this subtraction from wrapping below zero. A length field of 30 gives
  // in.size 26 and so 8 content bytes, with the spare at index 22 and the ETX at 23.
  const std::size_t size = in.size - kSeriesHeader - kTail;
  // The buffer only grows, so a run of datagrams of similar size reuses one allocation.
  if (size > static_cast<std::size_t>(x->xtr_nalloc)) {
    if (QZ_REALLOCD(verbose, size, &x->xtr_data, error) != QZ_SUCCESS) {
      // With the recorded room at 0, write_extraparameters refuses any non-zero size left over
      // from an earlier datagram, and the next non-empty read asks for memory again.
      x->xtr_nalloc = 0;
      return QZ_FAILURE;
    }
    x->xtr_nalloc = static_cast<int>(size);
  }
  Decode dec{qz::Reader(in.body, in.swap)};
  extra_header(dec, *x);
  store->date = x->xtr_date;
  store->msec = x->xtr_msec;
  x->xtr_data_size = static_cast<int>(size);
  // The guard keeps memcpy from being handed a possibly null buffer when there is no content and
  // nothing was ever allocated.
  if (size > 0) std::memcpy(x->xtr_data, in.body + kSeriesHeader, size);
  *goodend = in.body[kSeriesHeader + size + 1] == 0x03;
  if (verbose >= 5) print_extra(true, "qzr_em300raw_rd_extraparameters", *store, *x);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_extraparameters(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  const qzsys_simrad2_extraparameters *x = store->extraparameters;
  // The size must fit the room recorded by the reader, and a null buffer is allowed only for empty
  // content. Code that fills xtr_data itself has to keep xtr_nalloc up to date or the record is
  // refused.
  if (x == nullptr || x->xtr_data_size < 0 || x->xtr_data_size > x->xtr_nalloc ||
      (x->xtr_data_size > 0 && x->xtr_data == nullptr))
    return unintelligible(error);
  if (verbose >= 5) print_extra(false, "qzr_em300raw_wr_extraparameters", *store, *x);
  out.begin('3', store->sonar);
  Encode enc{out};
  // Passed through the store because extra_header wants a non-const reference and `x` is const.
  extra_header(enc, *store->extraparameters);
  out.bytes(x->xtr_data, static_cast<std::size_t>(x->xtr_data_size));
  // The spare byte is written whatever the content length; this datagram has no even or odd
  // padding rule.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::em300
