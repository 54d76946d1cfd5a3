// Format 51 driver: store allocation, label check, reading with ping
// assembly, and writing.
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad/qzr_emoldraw.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

using qz::emoldraw::Codec;
using qz::emoldraw::Layout;

// Saved state of the reader in the descriptor.
enum Saved {
  // Set when a label has been read but its body has not: the label waits in save_label and the
  // next call starts from it.
  kLabelHeld = 0,
  // Set when a partly gathered ping outlives a call; the three slots after it then hold its
  // Assembly.
  kPingPending = 1,
  kPendingExpected = 2,
  kPendingFirstPart = 3,
  kPendingNewRun = 4,
  // -1 while undecided, 0 for a stream without length words, 1 when a four-byte word stands before
  // each label.
  kLengthWords = 6,
  kBathCount = 7,
  kRunCount = 8,
  kSsExpected = 9,
};
constexpr int kStreamOffset = 2;  // save_value index of the true stream offset

// `expected` is the label that would continue the ping, 0 when none is in progress. `first_part`
// is the label of the half already complete (bathymetry or sidescan), 0 when there is none.
// `new_run` tells the sidescan decoder to start its sample store afresh.
struct Assembly {
  int expected = 0;
  int first_part = 0;
  int new_run = 1;
};

// Side -1 picks entry 0, side 0 entry 1, side +1 entry 2; the order differs from the numeric order
// of the labels.
constexpr unsigned kSsLabel[3] = {0x02C8, 0x02CA, 0x02C9};    // by side + 1
constexpr unsigned kBathLabel[3] = {0x0295, 0x0296, 0x0294};  // by side + 1

// Reads exactly n bytes, counting them into the stream offset.
bool get(int verbose, qz_io_descriptor *d, void *buf, std::size_t n) {
  std::size_t size = n;
  int e = QZ_ERROR_NONE;
  const int status = qz_fileio_get(verbose, d, static_cast<char *>(buf), &size, &e);
  // A short read still moves the offset by the bytes it delivered, so the offset stays true at the
  // end of the file.
  d->save_value[kStreamOffset].i += static_cast<int64_t>(size);
  return status == QZ_SUCCESS && size == n;
}

// The next n bytes: in place where the stream holds them buffered (most
// datagrams), else read into `spare`; nullptr when the file ends first.
// Counted into the stream offset either way.
const unsigned char *take(int verbose, qz_io_descriptor *d, unsigned char *spare, std::size_t n) {
  if (d->qzfp != nullptr) {
    if (const char *p = qz::text::take_buffered(d->qzfp, n)) {
      d->save_value[kStreamOffset].i += static_cast<int64_t>(n);
      return reinterpret_cast<const unsigned char *>(p);
    }
  }
  return get(verbose, d, spare, n) ? spare : nullptr;
}

bool put(int verbose, qz_io_descriptor *d, const void *buf, std::size_t n) {
  std::size_t size = n;
  int e = QZ_ERROR_NONE;
  return qz_fileio_put(verbose, d, static_cast<const char *>(buf), &size, &e) == QZ_SUCCESS && size == n;
}

// Sidescan is compared by side, so a phase datagram 0x02CB passes where 0x02C8 is expected.
// Single-head bathymetry is compared with 0x0296 whatever its own label, since that value stands
// for 0x0288 and 0x0297 too.
bool accepted(const Layout &l, int expected) {
  if (expected == 0) return true;
  if (qz::emoldraw::is_ss(l.codec)) return static_cast<unsigned>(expected) == kSsLabel[l.side + 1];
  if (l.side == 0) return expected == 0x0296;
  return static_cast<unsigned>(expected) == l.label;
}

// file_bytes_read is an int: offsets beyond its range wrap modulo 2^32, while save_value keeps all
// 64 bits.
int set_offset_int(int64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); }

// Finds and reads datagrams until a record is complete.
int rd_data(int verbose, qz_io_descriptor *d, qzsys_simrad *s, int *error) {
  *error = QZ_ERROR_NONE;
  int *si = d->save_int;
  d->file_record_pos = d->file_bytes_read;
  const int bytes_read_before = d->file_bytes_read;
  // After four bathymetry datagrams without a single sidescan run the file counts as bathymetry
  // only, and each ping is returned without waiting for a partner.
  si[kSsExpected] = si[kBathCount] < 4 || si[kRunCount] != 0 ? 1 : 0;
  Assembly a;
  // An earlier call returned another record, or failed on a datagram, in the middle of a ping: its
  // assembly goes on here.
  if (si[kPingPending] != 0) {
    a = {si[kPendingExpected], si[kPendingFirstPart], si[kPendingNewRun]};
    si[kPingPending] = 0;
  }
  const auto offset = [&] { return d->save_value[kStreamOffset].i; };
  const auto save_ping = [&] {
    if (a.expected != 0) {
      si[kPingPending] = 1;
      si[kPendingExpected] = a.expected;
      si[kPendingFirstPart] = a.first_part;
      si[kPendingNewRun] = a.new_run;
      return true;
    }
    return false;
  };
  // With a ping saved, the position stays where this call began, so the record that later
  // completes the ping is still reported from there.
  const auto finish = [&](bool saved) { d->file_bytes_read = saved ? bytes_read_before : set_offset_int(offset()); };
  const auto return_ping = [&] {
    s->kind = QZ_DATA_DATA;
    return QZ_SUCCESS;
  };

  // Filled by take() before any use: most datagrams never touch it.
  std::array<unsigned char, qz::emoldraw::kMaxBody> body;
  // A ping of one head may run 0x0295, 0x02C8 (1 of 2), 0x02C8 (2 of 2): the first sets the
  // expected label to 0x02C8, the second clears new_run, the third completes the record. Sidescan
  // may also come first, and then bathymetry completes it.
  for (;;) {
    unsigned char label[2];
    const Layout *found = nullptr;
    // The held label was counted into the offset when it was read, and it passed the lookup before
    // it was saved, so `found` is not null here.
    if (si[kLabelHeld] != 0) {
      si[kLabelHeld] = 0;
      std::memcpy(label, d->save_label, 2);
      found = qz::emoldraw::layout_of((label[0] << 8) | label[1]);
    } else {
      // With length words, the word and the label in one read; the word is
      // not used.
      const std::size_t head_size = si[kLengthWords] == 1 ? 6 : 2;
      unsigned char spare[6];
      const unsigned char *head = take(verbose, d, spare, head_size);
      bool ok = head != nullptr;
      if (ok) std::memcpy(label, head + head_size - 2, 2);
      long skipped = 0;
      // A label of the format is looked up once; the check (which reports
      // a bad one) runs only on the others.
      while (ok && (found = qz::emoldraw::layout_of((label[0] << 8) | label[1])) == nullptr) {
        qzr_emoldraw_chk_label(verbose, d, label);
        label[0] = label[1];
        ok = get(verbose, d, &label[1], 1);
        ++skipped;
      }
      if (!ok) {
        finish(false);
        // At the end of the file a ping still waiting for its partner is returned as it is; the
        // next call then reports the end.
        if (a.expected != 0) return return_ping();
        *error = QZ_ERROR_READ_EOF;
        return QZ_FAILURE;
      }
      // The first label found settles the framing. The word 00 00 01 AA (426) before 02 85 costs
      // four shifts, which gives 1; no shift gives 0. Other counts leave it open, and the next
      // label is searched for in the same way.
      if (si[kLengthWords] == -1) {
        if (skipped == 0) si[kLengthWords] = 0;
        if (skipped == 4) si[kLengthWords] = 1;
      }
      std::memcpy(d->save_label, label, 2);
    }
    const Layout &l = *found;
    const bool survey = qz::emoldraw::is_bath(l.codec) || qz::emoldraw::is_ss(l.codec);
    if (survey && s->survey == nullptr) {
      const int status = qzsys_simrad_survey_alloc(verbose, d, s, error);
      if (status != QZ_SUCCESS) return status;
    }
    bool unexpected = false;
    // A stop datagram closes an unfinished ping, whereas positions and other non-survey datagrams
    // may fall inside one and are returned first.
    if (l.codec == Codec::kStop) unexpected = a.expected != 0;
    if (survey) unexpected = !accepted(l, a.expected);
    if (unexpected) {
      // The ping gathered so far is done; this label starts the next record.
      si[kLabelHeld] = 1;
      // The next record starts at the held label, two bytes back; the stream offset itself is not
      // wound back.
      d->file_bytes_read = set_offset_int(offset() - 2);
      return return_ping();
    }

    // The pointer may lead into the stream's own buffer, so the body has to be decoded before
    // anything more is read.
    const unsigned char *b = take(verbose, d, body.data(), static_cast<std::size_t>(l.body_size));
    if (b == nullptr) {
      finish(false);
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    // The label tells the two apart: side 0 is the single-head system, -1 and +1 the dual one.
    if (l.codec == Codec::kEm12Bath) s->sonar = l.side == 0 ? QZSYS_SIMRAD_EM12S : QZSYS_SIMRAD_EM12D;
    if (l.codec == Codec::kEm121Bath) s->sonar = QZSYS_SIMRAD_EM121;
    bool more = false;
    const int bad = qz::emoldraw::decode(l, b, *s, a.new_run != 0, more);
    if (bad != 0) {
      // Counts that do not fit: this datagram is lost, a ping in assembly is not.
      finish(save_ping());
      *error = bad;
      return QZ_FAILURE;
    }
    if (!survey) {
      if (l.codec == Codec::kStop) si[kPingPending] = 0;
      // The record returned is this datagram; the ping around it is kept in save_int for the next
      // call.
      finish(save_ping());
      return QZ_SUCCESS;
    }
    if (qz::emoldraw::is_bath(l.codec)) {
      ++si[kBathCount];
      // Either the sidescan half is already there or none is awaited, so the bathymetry completes
      // the ping.
      if (a.first_part != 0 || si[kSsExpected] == 0) {
        finish(false);
        return return_ping();
      }
      a.first_part = static_cast<int>(l.label);
      a.expected = static_cast<int>(kSsLabel[l.side + 1]);
      continue;
    }
    // Counted at the first datagram of a run, so a run split over several datagrams counts once.
    if (a.new_run != 0) ++si[kRunCount];
    if (more) {
      a.new_run = 0;
      a.expected = static_cast<int>(kSsLabel[l.side + 1]);
      continue;
    }
    // The run is over, and the next sidescan datagram may clear the sample store again.
    a.new_run = 1;
    if (a.first_part != 0) {
      finish(false);
      return return_ping();
    }
    a.first_part = static_cast<int>(l.label);
    a.expected = static_cast<int>(kBathLabel[l.side + 1]);
  }
}

double time_of(int verbose, int year, int month, int day, int hour, int minute, int sec, int centi) {
  int t[7];
  qz_fix_y2k(verbose, year, &t[0]);
  t[1] = month;
  t[2] = day;
  t[3] = hour;
  t[4] = minute;
  t[5] = sec;
  // Hundredths of a second become microseconds: 25 gives 250000.
  t[6] = centi * 10000;
  double time_d = 0.0;
  qz_get_time(verbose, t, &time_d);
  return time_d;
}

// Writes one datagram: length word, label, body. False when any part failed.
bool write_datagram(int verbose, qz_io_descriptor *d, const Layout &l, const unsigned char *body) {
  unsigned char head[6];
  // The word is big-endian and counts label and body but not itself: a position datagram of 93
  // body bytes gets 95.
  qz::put_be<uint32_t>(head, static_cast<uint32_t>(l.body_size + 2));
  head[4] = static_cast<unsigned char>(l.label >> 8);
  head[5] = static_cast<unsigned char>(l.label & 0xFF);
  const bool word_ok = put(verbose, d, head, 4);
  if (!put(verbose, d, head + 4, 2)) return false;
  const bool body_ok = put(verbose, d, body, static_cast<std::size_t>(l.body_size));
  return word_ok && body_ok;
}

}  // namespace

extern "C" {

int qzr_alm_emoldraw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area = nullptr;
  d->work_area_size = 0;
  const int status = qzsys_simrad_alloc(verbose, d, &d->own_store, error);
  // The framing is unknown until rd_data meets the first label.
  d->save_int[kLengthWords] = -1;
  d->save_int[kBathCount] = 0;
  d->save_int[kRunCount] = 0;
  d->save_int[kSsExpected] = 1;
  d->save_value[0].d = 0.0;
  d->save_value[1].d = 0.0;
  d->save_value[kStreamOffset].i = 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_emoldraw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  return qzsys_simrad_deall(verbose, d, &d->own_store, error);
}
QZ_ENTRY_CATCH(error)

int qzr_emoldraw_chk_label(int verbose, void *sonarcore_ptr, const unsigned char label[2]) {
  const unsigned value = (static_cast<unsigned>(label[0]) << 8) | label[1];
  if (qz::emoldraw::layout_of(value) != nullptr) return 1;
  if (verbose >= 1 && label[1] == qz::emoldraw::kStx) {
    // The %hX conversion prints a short, hence the cast.
    const auto shown = static_cast<short>(value);
    std::fprintf(stderr, "Bad datagram type: %4.4hX  %d\n", shown, shown);
  }
  return 0;
}

int qzr_rt_emoldraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  int status = rd_data(verbose, d, s, error);
  if (status == QZ_SUCCESS && s->kind == QZ_DATA_NAV) {
    const double t = time_of(verbose, s->pos_year, s->pos_month, s->pos_day, s->pos_hour, s->pos_minute, s->pos_sec,
                             s->pos_centisecond);
    // A fix the list cannot keep fails the record: later pings would be
    // placed without it.
    status = qz_navint_add(verbose, d, t, s->longitude, s->latitude, error);
  } else if (status == QZ_SUCCESS && s->kind == QZ_DATA_DATA && s->survey != nullptr) {
    qzsys_simrad_survey &p = *s->survey;
    const double t = time_of(verbose, s->ping_year, s->ping_month, s->ping_day, s->ping_hour, s->ping_minute,
                             s->ping_sec, s->ping_centisecond);
    double lon = 0.0, lat = 0.0, speed = 0.0;
    int e = QZ_ERROR_NONE;
    // The outcome goes to a local error, so a failed interpolation does not fail the record.
    qz_navint_interp(verbose, d, t, s->line_heading, s->speed * 3.6, &lon, &lat, &speed, &e);
    p.longitude = lon;
    p.latitude = lat;
    // Both are cleared before qzsys_simrad_makess runs, so that no value of the previous ping is
    // passed on.
    p.pixel_size = 0;
    p.pixels_ss = 0;
    status = qzsys_simrad_makess(verbose, d, s, 0, &d->save_value[0].d, 0, &d->save_value[1].d, 0, error);
  }
  // Set on failure too, so the caller finds the kind and error of the last read in the descriptor.
  d->new_kind = s->kind;
  d->new_error = *error;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_wt_emoldraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  using qz::emoldraw::layout_for;
  std::array<unsigned char, qz::emoldraw::kMaxBody> body{};
  bool ok = true;
  const auto one = [&](const Layout &l) {
    qz::emoldraw::encode(l, body.data(), *s);
    // The write stands before `&& ok`, so the remaining datagrams are still written after one has
    // failed.
    ok = write_datagram(verbose, d, l, body.data()) && ok;
  };
  switch (s->kind) {
    case QZ_DATA_COMMENT:
      one(layout_for(Codec::kParameter, 0));
      break;
    case QZ_DATA_VELOCITY_PROFILE:
      one(layout_for(Codec::kSvp, 0));
      break;
    case QZ_DATA_START:
      one(layout_for(Codec::kStart, 0));
      break;
    case QZ_DATA_STOP:
      one(layout_for(Codec::kStop, 0));
      break;
    case QZ_DATA_NAV:
      one(layout_for(Codec::kPosition, 0));
      break;
    case QZ_DATA_DATA: {
      if (s->survey == nullptr) {
        *error = QZ_ERROR_BAD_WRITE_KIND;
        return QZ_FAILURE;
      }
      const qzsys_simrad_survey &p = *s->survey;
      // A swath_id other than 0 and -1 counts as side +1, so the label lookup gets one of three
      // sides.
      const int side = p.swath_id == 0 ? 0 : p.swath_id == -1 ? -1 : 1;
      switch (s->sonar) {
        case QZSYS_SIMRAD_EM12S:
        case QZSYS_SIMRAD_EM12D:
          one(layout_for(Codec::kEm12Bath, side));
          break;
        case QZSYS_SIMRAD_EM1000:
          one(layout_for(Codec::kEm1000Bath, 0));
          break;
        case QZSYS_SIMRAD_EM121:
          one(layout_for(Codec::kEm121Bath, 0));
          break;
        default:
          *error = QZ_ERROR_BAD_WRITE_KIND;
          return QZ_FAILURE;
      }
      // Sidescan follows its bathymetry, an order in which rd_data joins the two again.
      if (p.ss_contents == 1 || p.ss_contents == 2) {
        const bool phase = p.ss_contents == 2;
        const Layout &l = layout_for(phase ? Codec::kSsPhase : Codec::kSs, side);
        std::array<qz::emoldraw::SsRun, QZSYS_SIMRAD_MAXBEAMS> runs{};
        // All runs are laid out before the first is written, because each datagram carries their
        // total number.
        const int n = qz::emoldraw::ss_runs(p, phase, runs.data());
        for (int k = 0; k < n; ++k) {
          qz::emoldraw::encode_ss(l, body.data(), *s, runs[static_cast<std::size_t>(k)], n, k);
          ok = write_datagram(verbose, d, l, body.data()) && ok;
        }
      }
      break;
    }
    default:
      *error = QZ_ERROR_BAD_WRITE_KIND;
      return QZ_FAILURE;
  }
  // A record is written only when every datagram of it was.
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
