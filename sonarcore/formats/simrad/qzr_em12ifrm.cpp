// Format 53 driver (read only): the bathymetry file of 1032-byte records,
// its sidescan and navigation companion files found by derived names.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sonarcore/formats/simrad/qzr_em12ifrm.hpp"
#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

constexpr int kRecord = 1032;
constexpr int kBeams = 81;
// The samples of the beams share one pool of this size in Work; a beam that no longer fits gets a
// count of 0 in read_ss_record.
constexpr int kRaw = 4050;

// 81 entries of 12 bytes fill bytes 54 to 1025 of the 1032, ahead of the three closing bytes that
// wr_data puts at 1029.
constexpr int kEntries = 54;  // where the 12-byte beam entries start

// The driver's work record: the store's header fields, one ping and the
// sidescan of one sidescan-file record. The ping's beam entries stay as
// read, in its record, and go from there into the store.
struct Work {
  // Held in the store's own type, so that qzr_rt_em12ifrm can copy whole runs of fields between
  // two offsets.
  qzsys_simrad head;  // kind through ping_centisecond; `survey` unused
  int swath_id, ping_number, beams_bath, bath_mode, bath_res, bath_quality, keel_depth, heading, roll, pitch,
      xducer_pitch, ping_heave, sound_vel;
  // Must stay untouched while a ping waits behind navigation fixes: read_beams takes the entries
  // from here when the ping is finally delivered.
  std::array<unsigned char, kRecord> record;  // the last record read
  int ssraw_count, ss_mode;
  // Indexed by beam number less one. beam_start_sample is the offset of the beam's first sample in
  // ssraw.
  int16_t beam_frequency[kBeams], beam_samples[kBeams], beam_center_sample[kBeams], beam_start_sample[kBeams];
  int8_t ssraw[kRaw];
  int16_t ssraw_phase[kRaw];
};

// Indices into the descriptor's save_int, which carries the reader's state from call to call.
// kPingWaits marks a ping held back behind a fix, kNavOpen and kSsOpen drop to 0 when a companion
// file ends, kSsHeld marks sidescan read ahead for a later ping, and the last three describe the
// latest sidescan record.
enum Saved { kPingWaits = 2, kNavOpen = 3, kSsOpen = 4, kSsHeld = 5, kSsSide = 6, kSsPing = 14, kSsCount = 15 };

int text_int(const char *b, int width) { return qz::simrad::text_int(b, width); }
// The field has no terminator in the line, so it is copied into a zeroed buffer first; width must
// stay below 16 for strtod to find an end.
double text_double(const char *b, int width) {
  char buf[16] = {};
  std::memcpy(buf, b, static_cast<std::size_t>(width));
  return std::strtod(buf, nullptr);
}

bool is_file(const std::string &name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Companion of `file`: the same name with ".SO" replaced by `ext`, else the
// name in the sibling folder `folder`. Empty when none exists or the name
// does not fit the descriptor.
std::string companion(int verbose, const std::string &file, const char *ext, const char *folder) {
  const std::size_t so = file.find(".SO");
  if (so == std::string::npos) return {};
  std::string name = file;
  name.replace(so, 3, ext);
  if (!is_file(name)) {
    const std::size_t slash = file.rfind('/');
    // With ".NA" and "nav", /a/so/x.SO is tried as /a/so/x.NA and then as /a/so/../nav/x.NA; a
    // bare x.SO goes to ../nav/x.NA.
    name = slash == std::string::npos ? std::string("../") + folder + "/" + file
                                      : file.substr(0, slash) + "/../" + folder + file.substr(slash);
    const std::size_t at = name.find(".SO");
    if (at != std::string::npos) name.replace(at, 3, ext);
    if (!is_file(name)) return {};
  }
  // The >= leaves a byte for the terminating zero; qzr_alm_em12ifrm copies the name without
  // checking its length again.
  if (name.size() >= QZ_PATH_MAXLINE) {
    if (verbose >= 1) std::fprintf(stderr, "Companion file name too long, file not used: %s\n", name.c_str());
    return {};
  }
  return name;
}

// A letter other than C, B or T yields `otherwise`: read_ss_record passes the side of the previous
// record there, so such a letter keeps that side.
int side_of(char c, int otherwise) { return c == 'C' ? 0 : c == 'B' ? -1 : c == 'T' ? 1 : otherwise; }

// Leaves ss_mode and the save_int state as they are; a zero ssraw_count is what tells the store
// that the ping has no sidescan.
void clear_ss(Work &w) {
  w.ssraw_count = 0;
  std::memset(w.beam_frequency, 0, sizeof w.beam_frequency);
  std::memset(w.beam_samples, 0, sizeof w.beam_samples);
  std::memset(w.beam_center_sample, 0, sizeof w.beam_center_sample);
  std::memset(w.beam_start_sample, 0, sizeof w.beam_start_sample);
  std::memset(w.ssraw, 0, sizeof w.ssraw);
  std::memset(w.ssraw_phase, 0, sizeof w.ssraw_phase);
}

// False means the file ended before a newline, which the callers report as end of file.
bool skip_line(FILE *fp) {
  for (;;) {
    const int c = std::fgetc(fp);
    if (c == EOF) return false;
    if (c == '\n') return true;
  }
}

// Reads one sidescan record into the work record. 0 read, 1 end of file,
// -9 a record that lies outside the format (its line is skipped).
int read_ss_record(int verbose, qz_io_descriptor *d, Work &w) {
  FILE *fp = d->qzfp2;
  std::array<unsigned char, 42> h{};
  if (std::fread(h.data(), 1, h.size(), fp) != h.size()) return 1;
  qz::count_on(d->file2_bytes_read, static_cast<long long>(h.size()));
  int *si = d->save_int;
  si[kSsSide] = side_of(static_cast<char>(h[5]), si[kSsSide]);
  si[kSsPing] = qz::get_be<int16_t>(h.data() + 36);
  w.ss_mode = static_cast<int8_t>(h[38]);
  const int n = static_cast<int8_t>(h[41]);
  si[kSsCount] = n;
  // Tested before the count is used: desc has room for 81 descriptors, and a negative count would
  // turn into a huge size in fread.
  if (n < 0 || n > kBeams) return skip_line(fp) ? QZ_ERROR_UNINTELLIGIBLE : 1;
  std::array<unsigned char, 6 * kBeams> desc{};
  if (std::fread(desc.data(), 1, static_cast<std::size_t>(6 * n), fp) != static_cast<std::size_t>(6 * n)) return 1;
  std::array<int, kBeams> listed{};
  int total = 0;
  bool bad = false;
  // The first pass checks the descriptors before the beam arrays of w are changed: a beam number
  // must be 1 to 81 and a sample count must not be negative.
  for (int j = 0; j < n; ++j) {
    const unsigned char *e = desc.data() + 6 * j;
    const int b = static_cast<int8_t>(e[0]);
    const int ns = qz::get_be<int16_t>(e + 2);
    if (b < 1 || b > kBeams || ns < 0) bad = true;
    // A negative count adds nothing, so it cannot hide an oversized total. With 81 beams listed,
    // header and descriptors take 42 + 486 = 528 bytes, which leaves at most 504 samples.
    total += std::max(ns, 0);
    listed[static_cast<std::size_t>(j)] = b - 1;
  }
  // Samples must fit the 1032-byte record with its header and descriptors.
  if (bad || 42 + 6 * n + total > kRecord) return skip_line(fp) ? QZ_ERROR_UNINTELLIGIBLE : 1;
  for (int j = 0; j < n; ++j) {
    const unsigned char *e = desc.data() + 6 * j;
    const auto b = static_cast<std::size_t>(listed[static_cast<std::size_t>(j)]);
    w.beam_frequency[b] = static_cast<int8_t>(e[1]);
    w.beam_samples[b] = qz::get_be<int16_t>(e + 2);
    w.beam_center_sample[b] = qz::get_be<int16_t>(e + 4);
  }
  // Large enough for one beam: the check above limits a single count to 1032 - 42 - 6 = 984.
  std::array<int8_t, kRecord> samples{};
  for (int j = 0; j < n; ++j) {
    const auto b = static_cast<std::size_t>(listed[static_cast<std::size_t>(j)]);
    const int ns = w.beam_samples[b];
    if (std::fread(samples.data(), 1, static_cast<std::size_t>(ns), fp) != static_cast<std::size_t>(ns)) return 1;
    qz::count_on(d->file2_bytes_read, ns);
    w.beam_start_sample[b] = static_cast<int16_t>(w.ssraw_count);
    // ssraw_count is not reset between the records that read_sidescan passes over, so the pool can
    // fill up. The samples of a beam that does not fit have already been read by then, which keeps
    // the file position right for the next beam.
    if (w.ssraw_count + ns > kRaw) {
      w.beam_samples[b] = 0;
    } else {
      std::memcpy(w.ssraw + w.ssraw_count, samples.data(), static_cast<std::size_t>(ns));
      w.ssraw_count += ns;
    }
  }
  // Moves past the rest of the line, so that the next call starts on a header.
  return skip_line(fp) ? 0 : 1;
}

// Settles the sidescan of the ping in the work record.
void read_sidescan(int verbose, qz_io_descriptor *d, Work &w) {
  int *si = d->save_int;
  // Sidescan read ahead by an earlier call is taken without touching the file, provided that both
  // ping number and side match.
  if (si[kSsHeld] == 1) {
    if (si[kSsPing] == w.ping_number && si[kSsSide] == w.swath_id) {
      si[kSsHeld] = 0;
      return;
    }
    si[kSsHeld] = 0;  // dropped; the next records are read on top of it
  } else {
    clear_ss(w);
  }
  while (si[kSsOpen] == 1) {
    const int r = read_ss_record(verbose, d, w);
    if (r == 1) {
      // The file ends inside a record: this ping and later ones go without.
      si[kSsOpen] = 0;
      // The record may have been stored in part before the file ended, so its remains are wiped.
      clear_ss(w);
      return;
    }
    if (r != 0) {
      // A record outside the format: this ping goes without sidescan.
      qz_notice_log_error(verbose, d, QZ_ERROR_UNINTELLIGIBLE);
      clear_ss(w);
      return;
    }
    if (si[kSsPing] == w.ping_number && si[kSsSide] == w.swath_id) return;
    // The file has run ahead of the bathymetry. For ping 12 and records 10, 11 and 13, the first
    // two are passed over and 13 is held: ping 12 is delivered without sidescan, and ping 13 then
    // finds its record in memory.
    if (si[kSsPing] > w.ping_number) {
      si[kSsHeld] = 1;
      return;
    }
  }
}

// Used for pings and fixes alike, so that rd_data can compare their times directly.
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

// Reads navigation lines until a fix; true when one was found.
bool read_fix(qz_io_descriptor *d, Work &w) {
  std::array<char, kRecord + 1> line{};
  for (;;) {
    // The fields are taken at fixed columns, up to column 102. Without the fill, a short line
    // would be read together with the tail of the one before it.
    line.fill(0);
    if (std::fgets(line.data(), kRecord, d->qzfp3) == nullptr) return false;
    qz::count_on(d->file3_bytes_read, static_cast<long long>(std::strlen(line.data())));
    if (std::memcmp(line.data() + 29, "NACOU", 5) != 0) continue;
    const char *l = line.data();
    qzsys_simrad &h = w.head;
    h.pos_day = text_int(l + 7, 2);
    h.pos_month = text_int(l + 10, 2);
    h.pos_year = text_int(l + 13, 2);
    h.pos_hour = text_int(l + 16, 2);
    h.pos_minute = text_int(l + 19, 2);
    h.pos_sec = text_int(l + 22, 2);
    h.pos_centisecond = text_int(l + 25, 2);
    // Degrees and decimal minutes are added before the sign is applied, so the minutes count in
    // the same direction: 48 and 22.50000 with S give -48.375.
    h.latitude = text_int(l + 37, 2) + text_double(l + 40, 8) / 60.0;
    if (l[35] == 'S') h.latitude = -h.latitude;
    h.longitude = text_int(l + 51, 3) + text_double(l + 55, 8) / 60.0;
    if (l[49] == 'W') h.longitude = -h.longitude;
    h.line_heading = text_double(l + 97, 6);
    h.speed = 0.0;
    // Replaces the kind of the ping that is already in the work record; rd_data puts it back when
    // that ping's turn comes.
    h.kind = QZ_DATA_NAV;
    return true;
  }
}

using qz::simrad::depth_flag;
using qz::simrad::depth_size;

// The 12-byte beam entries of a record, field by field into the store's
// arrays. With 512-bit vectors an entry is taken as three 32-bit words, the
// big-endian pairs swapped a word at a time: a vector loop, which narrower
// vectors make slower than the plain loads below.
QZ_SIMRAD_V4 void read_beams_v4(const unsigned char *__restrict b, uint16_t *__restrict bath, char *__restrict flag,
                              int16_t *__restrict across, int16_t *__restrict along, int16_t *__restrict tt,
                              int8_t *__restrict amp, uint8_t *__restrict quality, int8_t *__restrict heave) {
  std::array<uint32_t, 3 * kBeams> w;
  std::memcpy(w.data(), b, sizeof w);
  for (int i = 0; i < kBeams; ++i) {
    const auto u = static_cast<std::size_t>(3 * i);
    // A swapped word holds the first field of the pair in its high half: bytes 01 2C FF 9C become
    // 0x012CFF9C, depth 300 and across -100. The third word holds single bytes and is left
    // unswapped, so its low byte is the entry's byte 8.
    const uint32_t depths = qz::byteswap(w[u]), times = qz::byteswap(w[u + 1]), bytes = w[u + 2];
    // The cast restores the sign, which must reach depth_flag here because bath is unsigned and
    // cannot carry it.
    const int depth = static_cast<int16_t>(depths >> 16);
    bath[i] = depth_size(depth);
    flag[i] = depth_flag(depth);
    across[i] = static_cast<int16_t>(depths);
    along[i] = static_cast<int16_t>(times >> 16);
    tt[i] = static_cast<int16_t>(times);
    amp[i] = static_cast<int8_t>(bytes);
    quality[i] = static_cast<uint8_t>(bytes >> 8);
    heave[i] = static_cast<int8_t>(bytes >> 16);
  }
}

// Must give the same results as read_beams_v4, since the processor decides which of the two runs;
// a change to the entry layout belongs in both. Byte 11 of an entry is not used.
void read_beams_any(const unsigned char *__restrict b, uint16_t *__restrict bath, char *__restrict flag,
                    int16_t *__restrict across, int16_t *__restrict along, int16_t *__restrict tt,
                    int8_t *__restrict amp, uint8_t *__restrict quality, int8_t *__restrict heave) {
  for (int i = 0; i < kBeams; ++i) {
    const unsigned char *e = b + 12 * i;
    const int depth = qz::get_be<int16_t>(e);
    bath[i] = depth_size(depth);
    flag[i] = depth_flag(depth);
    across[i] = qz::get_be<int16_t>(e + 2);
    along[i] = qz::get_be<int16_t>(e + 4);
    tt[i] = qz::get_be<int16_t>(e + 6);
    amp[i] = static_cast<int8_t>(e[8]);
    quality[i] = e[9];
    heave[i] = static_cast<int8_t>(e[10]);
  }
}

// The record's beam entries into the store's ping. The form is chosen
// here: as a multiversioned pair the two no longer assemble in this file.
void read_beams(const Work &w, qzsys_simrad_survey &p) {
  // Asked once, on the first ping, and kept for the rest of the run.
  static const bool v4 = qz::simrad::runs_v4();
  const unsigned char *e = w.record.data() + kEntries;
  (v4 ? read_beams_v4 : read_beams_any)(e, p.bath, p.beamflag, p.bath_acrosstrack, p.bath_alongtrack, p.tt, p.amp,
                                         p.quality, p.heave);
}

// Delivers one item per call: a ping, a comment or a navigation fix. While the newest fix in the
// list is older than the ping just read, a fix is returned in the ping's place and the ping waits
// in w. The caller has to add that fix to the list, or the comparison would not move on.
int rd_data(int verbose, qz_io_descriptor *d, Work &w, int *error) {
  int *si = d->save_int;
  d->file_record_pos = d->file_bytes_read;
  *error = QZ_ERROR_NONE;
  qzsys_simrad &h = w.head;
  // Publishes the outcome in the descriptor; *error must be set before the call, and a failure
  // reports kind 0.
  const auto done = [&](int status) {
    d->new_kind = status == QZ_SUCCESS ? h.kind : 0;
    d->new_error = *error;
    return status;
  };
  bool ping = false;
  // The waiting ping is complete in w, sidescan included, so no record is read on this path; its
  // kind was overwritten by read_fix and is restored.
  if (si[kPingWaits] == 1) {
    si[kPingWaits] = 0;
    h.kind = QZ_DATA_DATA;
    ping = true;
  } else {
    // Not cleared: a record that does not fill it is not used.
    std::array<unsigned char, kRecord> &b = w.record;
    std::size_t size = b.size();
    int e = QZ_ERROR_NONE;
    const int got = qz_fileio_get(verbose, d, reinterpret_cast<char *>(b.data()), &size, &e);
    qz::count_on(d->file_bytes_read, static_cast<long long>(size));
    // A partial last record counts as end of file; the bytes that did arrive have been added to
    // file_bytes_read.
    if (got != QZ_SUCCESS || size != b.size()) {
      *error = QZ_ERROR_READ_EOF;
      return done(QZ_FAILURE);
    }
    const char *c = reinterpret_cast<const char *>(b.data());
    if (std::memcmp(c, "$12SO", 5) == 0 && (c[5] == 'C' || c[5] == 'B' || c[5] == 'T')) {
      h.kind = QZ_DATA_DATA;
      // Letter C marks the single-swath sonar; B and T are the two sides of the dual one and
      // become swath_id -1 and 1.
      h.sonar = c[5] == 'C' ? QZSYS_SIMRAD_EM12S : QZSYS_SIMRAD_EM12D;
      w.swath_id = side_of(c[5], 0);
      h.ping_day = text_int(c + 7, 2);
      h.ping_month = text_int(c + 10, 2);
      h.ping_year = text_int(c + 13, 2);
      h.ping_hour = text_int(c + 16, 2);
      h.ping_minute = text_int(c + 19, 2);
      h.ping_sec = text_int(c + 22, 2);
      h.ping_centisecond = text_int(c + 25, 2);
      h.latitude = h.longitude = 0.0;
      const unsigned char *p = b.data();
      w.ping_number = qz::get_be<int16_t>(p + 36);
      w.bath_res = static_cast<int8_t>(p[38]);
      w.bath_quality = static_cast<int8_t>(p[39]);
      w.keel_depth = qz::get_be<int16_t>(p + 40);
      w.heading = qz::get_be<int16_t>(p + 42);
      w.roll = qz::get_be<int16_t>(p + 44);
      // The record carries one pitch value, which serves both fields.
      w.pitch = w.xducer_pitch = qz::get_be<int16_t>(p + 46);
      w.ping_heave = qz::get_be<int16_t>(p + 48);
      w.sound_vel = qz::get_be<int16_t>(p + 50);
      w.bath_mode = static_cast<int8_t>(p[52]);
      w.beams_bath = kBeams;
      // Without a sidescan file the arrays stay zero from qzr_zero_em12ifrm and kSsHeld stays 0,
      // so the store receives a sample count of 0.
      if (d->qzfp2 != nullptr) read_sidescan(verbose, d, w);
      ping = true;
    } else if (std::memcmp(c, "$COMM:", 6) == 0) {
      const int n = text_int(c + 6, 3);
      // The first character is tested as well, so that a blank or a sign at the head of the count
      // is rejected whatever text_int makes of it.
      if (n < 0 || n > 999 || !(c[6] >= '0' && c[6] <= '9')) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return done(QZ_FAILURE);
      }
      h.kind = QZ_DATA_COMMENT;
      h.sonar = QZSYS_SIMRAD_EM12S;
      // $COMM:005:hello gives n = 5 and copies bytes 10 to 14. Longer text is cut at 79
      // characters, the same limit wr_data uses.
      const int len = std::min(n, 79);
      std::memset(h.comment, 0, sizeof h.comment);
      std::memcpy(h.comment, c + 10, static_cast<std::size_t>(len));
      return done(QZ_SUCCESS);
    } else {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return done(QZ_FAILURE);
    }
  }
  if (ping && d->qzfp3 != nullptr && si[kNavOpen] == 1) {
    const double t = time_of(verbose, h.ping_year, h.ping_month, h.ping_day, h.ping_hour, h.ping_minute, h.ping_sec,
                             h.ping_centisecond);
    // Fixes are delivered until one is at or after the ping, so that its position can be
    // interpolated between two. With fixes at 10:00:00 and 10:01:00 and a ping at 10:00:30, both
    // fixes come first and the ping third.
    if (d->nfix <= 0 || d->fix_time_d[d->nfix - 1] < t) {
      if (read_fix(d, w)) {
        si[kPingWaits] = 1;
      } else {
        // The navigation file has ended: this ping goes out now, and later ones no longer look for
        // fixes.
        si[kNavOpen] = 0;
      }
    }
  }
  return done(QZ_SUCCESS);
}

// Encodes the work area as one bathymetry-file record, the reader's layout
// backwards; kept beside the reader, no slot calls it.
int wr_data(int verbose, qz_io_descriptor *d, const Work &w, int *error) {
  std::array<unsigned char, kRecord> b{};
  char *c = reinterpret_cast<char *>(b.data());
  const qzsys_simrad &h = w.head;
  if (h.kind == QZ_DATA_DATA) {
    const char side = w.swath_id == -1 ? 'B' : w.swath_id == 1 ? 'T' : 'C';
    char head[64];
    // The % 100 keeps the numbers two digits wide, so the fields land on the columns that rd_data
    // reads: day at 7, hour at 16, hundredths at 25.
    std::snprintf(head, sizeof head, "$12SO%c,%2.2d/%2.2d/%2.2d,%2.2d:%2.2d:%2.2d.%2.2d0,VOIE%c,", side,
                  h.ping_day % 100, h.ping_month % 100, h.ping_year % 100, h.ping_hour % 100, h.ping_minute % 100,
                  h.ping_sec % 100, h.ping_centisecond % 100, side);
    // The text is 7 + 8 + 1 + 12 + 1 + 6 = 35 characters; the cap keeps a longer one away from the
    // ping number at byte 36.
    std::memcpy(c, head, std::min<std::size_t>(std::strlen(head), 35));
    unsigned char *p = b.data();
    qz::put_be<int16_t>(p + 36, static_cast<int16_t>(w.ping_number));
    p[38] = static_cast<unsigned char>(w.bath_res);
    p[39] = static_cast<unsigned char>(w.bath_quality);
    qz::put_be<int16_t>(p + 40, static_cast<int16_t>(w.keel_depth));
    qz::put_be<int16_t>(p + 42, static_cast<int16_t>(w.heading));
    qz::put_be<int16_t>(p + 44, static_cast<int16_t>(w.roll));
    qz::put_be<int16_t>(p + 46, static_cast<int16_t>(w.pitch));
    qz::put_be<int16_t>(p + 48, static_cast<int16_t>(w.ping_heave));
    qz::put_be<int16_t>(p + 50, static_cast<int16_t>(w.sound_vel));
    p[52] = static_cast<unsigned char>(w.bath_mode);
    p[53] = ',';
    // The entries' fields are kept as read: their bytes, less the spare one.
    for (int i = 0; i < kBeams; ++i) {
      // Taken from the record last read, not from decoded fields, so w.record must still hold the
      // ping that the header fields describe.
      const auto at = static_cast<std::size_t>(kEntries + 12 * i);
      std::memcpy(p + at, w.record.data() + at, 11);
    }
  } else if (h.kind == QZ_DATA_COMMENT) {
    const int len = static_cast<int>(strnlen(h.comment, 79));
    char head[16];
    std::snprintf(head, sizeof head, "$COMM:%3.3d:", len);
    // Six characters of tag, three digits and a colon: the text starts at byte 10, where the
    // reader expects it.
    std::memcpy(c, head, 10);
    std::memcpy(c + 10, h.comment, static_cast<std::size_t>(len));
  }
  if (h.kind == QZ_DATA_DATA || h.kind == QZ_DATA_COMMENT) {
    c[1029] = ',';
    c[1030] = '\r';
    c[1031] = '\n';
  }
  std::size_t size = b.size();
  int e = QZ_ERROR_NONE;
  // A short write is reported as a failure too.
  if (qz_fileio_put(verbose, d, c, &size, &e) != QZ_SUCCESS || size != b.size()) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Accepts a null pointer and then does nothing but report success. Clearing by memset requires
// that Work keeps to plain members; one with a constructor, such as a string, would be corrupted.
// As in the other entries here, the body is a function try block, because a C++ exception must not
// pass into a C caller.
int qzr_zero_em12ifrm(int verbose, void *data_ptr, int *error) try {
  if (data_ptr != nullptr) {
    auto *w = static_cast<Work *>(data_ptr);
    std::memset(static_cast<void *>(w), 0, sizeof *w);
    w->head.sonar = QZSYS_SIMRAD_EM12S;
    w->beams_bath = kBeams;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_alm_em12ifrm(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d->work_area, error);
  int e = QZ_ERROR_NONE;
  // The store is allocated even if the work area was not, and the error of the first failure is
  // the one returned.
  if (qzsys_simrad_alloc(verbose, d, &d->own_store, &e) != QZ_SUCCESS && status == QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  if (d->work_area != nullptr) qzr_zero_em12ifrm(verbose, d->work_area, &e);
  d->save_int[kPingWaits] = 0;
  // The two open flags mean that the end has not been met yet; whether a companion file is there
  // at all is told by qzfp2 and qzfp3, which rd_data tests as well.
  d->save_int[kNavOpen] = 1;
  d->save_int[kSsOpen] = 1;
  d->save_int[kSsHeld] = 0;
  // Both values are handed to qzsys_simrad_makess by address with each ping, so they need a
  // defined start.
  d->save_value[0].d = 0.0;
  d->save_value[1].d = 0.0;
  const std::string file(d->file, strnlen(d->file, sizeof d->file));
  const std::string ss = companion(verbose, file, ".IM", "imag");
  const std::string nav = companion(verbose, file, ".NA", "nav");
  std::memset(d->file2, 0, sizeof d->file2);
  std::memset(d->file3, 0, sizeof d->file3);
  // No terminator is copied: the memset above supplies it, and a companion that was not found
  // leaves its name empty.
  std::memcpy(d->file2, ss.data(), ss.size());
  std::memcpy(d->file3, nav.data(), nav.size());
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_em12ifrm(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_FREED(verbose, &d->work_area, error);
  int e = QZ_ERROR_NONE;
  // Runs even when freeing the work area failed, so that the store is released too; the first
  // error is kept.
  if (qzsys_simrad_deall(verbose, d, &d->own_store, &e) != QZ_SUCCESS && status == QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_em12ifrm(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = *static_cast<Work *>(d->work_area);
  qzsys_simrad &h = w.head;
  const int status = rd_data(verbose, d, w, error);
  // On failure the store is left exactly as it was.
  if (status != QZ_SUCCESS) return status;
  double lon = 0.0, lat = 0.0;
  if (h.kind == QZ_DATA_NAV) {
    const double t = time_of(verbose, h.pos_year, h.pos_month, h.pos_day, h.pos_hour, h.pos_minute, h.pos_sec,
                             h.pos_centisecond);
    // A fix the list cannot keep fails the record: later pings would be
    // placed without it.
    if (qz_navint_add(verbose, d, t, h.longitude, h.latitude, error) != QZ_SUCCESS) return QZ_FAILURE;
  } else if (h.kind == QZ_DATA_DATA) {
    // Without fixes (no navigation file) the position and speed stay 0:
    // the ping's time is not needed, except for the interpolation's trace.
    double speed = 0.0;
    if (d->nfix > 0 || verbose >= 2) {
      const double t = time_of(verbose, h.ping_year, h.ping_month, h.ping_day, h.ping_hour, h.ping_minute, h.ping_sec,
                               h.ping_centisecond);
      int e = QZ_ERROR_NONE;
      // The result and e are ignored: a ping is still delivered when its position cannot be
      // interpolated.
      qz_navint_interp(verbose, d, t, h.line_heading, 0.0, &lon, &lat, &speed, &e);
    }
    // Kilometres per hour to metres per second: 18 becomes 5.
    h.speed = speed / 3.6;
  }
  // Comes after the fix has been added, so a caller without a store still moves the navigation
  // list on.
  if (store_ptr == nullptr) return QZ_SUCCESS;
  auto &s = *static_cast<qzsys_simrad *>(store_ptr);
  // The header fields this reader sets; its install and sound-velocity
  // fields, never read here, stay as the store has them.
  s.kind = h.kind;
  s.sonar = h.sonar;
  std::memcpy(s.comment, h.comment, sizeof h.comment);
  // Copies the run of fields from pos_year up to svp_year, so it depends on the order in which
  // qzsys_simrad declares them; a field moved across these bounds is gained or lost without
  // notice.
  std::memcpy(&s.pos_year, &h.pos_year, offsetof(qzsys_simrad, svp_year) - offsetof(qzsys_simrad, pos_year));
  // Stops just before `survey`: copying that member as well would overwrite the store's own
  // pointer with the unused one of the work record.
  std::memcpy(&s.ping_year, &h.ping_year, offsetof(qzsys_simrad, survey) - offsetof(qzsys_simrad, ping_year));
  // Fixes and comments end here, which leaves the ping data of an earlier call in the store.
  if (h.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  // Allocated on the first ping that meets a store without one, then reused by later pings.
  if (s.survey == nullptr) {
    const int st = qzsys_simrad_survey_alloc(verbose, d, &s, error);
    if (st != QZ_SUCCESS) return st;
  }
  qzsys_simrad_survey &p = *s.survey;
  p.longitude = lon;
  p.latitude = lat;
  p.swath_id = w.swath_id;
  p.ping_number = w.ping_number;
  p.beams_bath = w.beams_bath;
  p.bath_mode = w.bath_mode;
  p.bath_res = w.bath_res;
  p.bath_quality = w.bath_quality;
  p.keel_depth = w.keel_depth;
  p.heading = w.heading;
  p.roll = w.roll;
  p.pitch = w.pitch;
  p.xducer_pitch = w.xducer_pitch;
  p.ping_heave = w.ping_heave;
  p.sound_vel = w.sound_vel;
  p.ssraw_count = 0;
  p.ss_mode = 0;
  read_beams(w, p);
  // While kSsHeld is set, the sidescan in w belongs to a later ping. This ping then gets zeroed
  // beam arrays and the count of 0 set above, and w keeps its samples for the ping they match.
  if (d->save_int[kSsHeld] == 0) {
    p.ssraw_count = w.ssraw_count;
    p.ss_mode = w.ss_mode;
    std::memcpy(p.beam_frequency, w.beam_frequency, sizeof w.beam_frequency);
    std::memcpy(p.beam_samples, w.beam_samples, sizeof w.beam_samples);
    std::memcpy(p.beam_center_sample, w.beam_center_sample, sizeof w.beam_center_sample);
    std::memcpy(p.beam_start_sample, w.beam_start_sample, sizeof w.beam_start_sample);
    // Copies just the samples in use; what lies beyond ssraw_count in the store may come from an
    // earlier ping.
    std::memcpy(p.ssraw, w.ssraw, static_cast<std::size_t>(w.ssraw_count));
    std::memcpy(p.ssraw_phase, w.ssraw_phase, sizeof(int16_t) * static_cast<std::size_t>(w.ssraw_count));
  } else {
    std::memset(p.beam_frequency, 0, sizeof w.beam_frequency);
    std::memset(p.beam_samples, 0, sizeof w.beam_samples);
    std::memset(p.beam_center_sample, 0, sizeof w.beam_center_sample);
    std::memset(p.beam_start_sample, 0, sizeof w.beam_start_sample);
  }
  p.pixel_size = 0;
  p.pixels_ss = 0;
  // Runs last because it works on the store filled above; its status becomes the result of the
  // read.
  return qzsys_simrad_makess(verbose, d, &s, 0, &d->save_value[0].d, 0, &d->save_value[1].d, 0, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em12ifrm(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  *error = QZ_ERROR_WRITE_FAIL;
  // Writing through the driver is refused on every call; the encoder wr_data is reached through
  // qzr_em12ifrm_wr_data instead.
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_em12ifrm_wr_data(int verbose, void *sonarcore_ptr, void *data_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // data_ptr must point to a Work whose record member is filled for a ping; neither pointer is
  // checked for null.
  return wr_data(verbose, d, *static_cast<const Work *>(data_ptr), error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
