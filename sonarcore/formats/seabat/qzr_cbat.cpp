// Formats 81 and 82 drivers: labelled fixed-length big-endian records
// between the descriptor's stream and the SeaBat store, through a work area
// of the store's layout that keeps the latest record of every kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabat/qzr_seabat.h"
#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/formats/seabat/seabat_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Reads and writes two related record formats with one set of routines, each steered by a Variant
// that gives the beam count, sonar, travel time scale and record table. A read searches the stream
// for a label and a known id, decodes the body into the descriptor's work area, files or
// interpolates positions, and copies the result to the caller's store. A write goes the other way:
// store to work area, then label, id and encoded body. The work area lives from alm to dem and is
// shared by reads and writes, so fields that a record does not carry keep their earlier values.
constexpr unsigned char kLabel = 0x02;
// Fills the last three bytes of every body. The encoder writes it, while the decoder leaves those
// bytes unread.
constexpr std::array<unsigned char, 3> kEndMark{0x03, 0x00, 0x00};

enum Id : unsigned char {
  kComment = 0x40,
  kNav = 0x41,
  kParameter = 0x42,
  kSvp = 0x43,
  kBath60 = 0x44,
  kShortSvp = 0x45,
  kBath101 = 0x46,
  kHeading = 0x48,
  kAttitude = 0x49,
};

// Body is the number of bytes after the id, end mark included, so a table entry must agree with
// the offsets in decode and encode. Navigation, for instance, has 36 bytes of data and 3 of end
// mark, giving 39.
struct Record {
  unsigned char id;
  int body;
  int kind;
};

// What sets the two formats apart.
struct Variant {
  int beams;
  int sonar;
  int tt_scale;  // store units per file unit of travel time
  const Record *records;
  int nrecords;
};

// The 60-beam ping takes 32 + 12 * 60 + 3 = 755 bytes, and the short profile 16 + 4 * 200 + 3 =
// 819.
constexpr Record k81Records[] = {
    {kComment, 203, QZ_DATA_COMMENT},   {kNav, 39, QZ_DATA_NAV},
    {kParameter, 47, QZ_DATA_PARAMETER}, {kSvp, 2019, QZ_DATA_VELOCITY_PROFILE},
    {kBath60, 755, QZ_DATA_DATA},        {kShortSvp, 819, QZ_DATA_VELOCITY_PROFILE},
};
// Differs from the other table in its ping record, 32 + 12 * 101 + 3 = 1247 bytes, and in having
// separate heading and attitude records.
constexpr Record k82Records[] = {
    {kComment, 203, QZ_DATA_COMMENT},   {kNav, 39, QZ_DATA_NAV},
    {kParameter, 47, QZ_DATA_PARAMETER}, {kSvp, 2019, QZ_DATA_VELOCITY_PROFILE},
    {kShortSvp, 819, QZ_DATA_VELOCITY_PROFILE}, {kBath101, 1247, QZ_DATA_DATA},
    {kHeading, 13, QZ_DATA_HEADING},     {kAttitude, 17, QZ_DATA_ATTITUDE},
};
// File travel times are multiplied by 5 on the way to the store and divided by 5 on the way back.
constexpr Variant k81{60, QZSYS_RESON_SEABAT9001, 5, k81Records, static_cast<int>(std::size(k81Records))};
constexpr Variant k82{101, QZSYS_RESON_SEABAT8101, 1, k82Records, static_cast<int>(std::size(k82Records))};

// Size of the stack buffers for bodies. It must be no smaller than the largest body in either
// table, which is the long profile.
constexpr int kMaxBody = 2019;

// Returns null for an id that this format does not have: 0x46 is found in the 82 table but not in
// the 81 table.
const Record *find_record(const Variant &v, unsigned char id) {
  for (int i = 0; i < v.nrecords; i++)
    if (v.records[i].id == id) return &v.records[i];
  return nullptr;
}

// Profiles are left out because two records share their kind; wr_data picks between those by the
// number of pairs. A velocity profile kind therefore gives null here.
const Record *record_of_kind(const Variant &v, int kind) {
  for (int i = 0; i < v.nrecords; i++)
    if (v.records[i].kind == kind && v.records[i].id != kSvp && v.records[i].id != kShortSvp) return &v.records[i];
  return nullptr;
}

inline int16_t be16(const unsigned char *p) { return qz::get_be<int16_t>(p); }
inline uint16_t ube16(const unsigned char *p) { return qz::get_be<uint16_t>(p); }
inline int32_t be32(const unsigned char *p) { return qz::get_be<int32_t>(p); }
// Keeps the low 16 bits, so one helper serves signed and unsigned fields: -1 is written as FF FF
// and read back as -1 by be16.
inline void put16(unsigned char *p, int v) { qz::put_be<uint16_t>(p, static_cast<uint16_t>(v)); }
inline void put32(unsigned char *p, int v) { qz::put_be<int32_t>(p, static_cast<int32_t>(v)); }

// The 8-byte time block: day, month, year, hour, minute, second, hundredths, ten-thousandths.
void get_time(const unsigned char *p, int *year, int *month, int *day, int *hour, int *minute, int *sec, int *hs,
              int *ts) {
  *day = static_cast<int8_t>(p[0]);
  *month = static_cast<int8_t>(p[1]);
  *year = static_cast<int8_t>(p[2]);
  *hour = static_cast<int8_t>(p[3]);
  *minute = static_cast<int8_t>(p[4]);
  *sec = static_cast<int8_t>(p[5]);
  *hs = static_cast<int8_t>(p[6]);
  *ts = static_cast<int8_t>(p[7]);
}

// The arguments come year first but the bytes go day first, mirroring get_time. Each value is cut
// to its low 8 bits.
void put_time(unsigned char *p, int year, int month, int day, int hour, int minute, int sec, int hs, int ts) {
  const int v[8] = {day, month, year, hour, minute, sec, hs, ts};
  for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v[i]);
}

constexpr int kParamFields = 18;
// One table gives the order for both decode and encode, so the two cannot drift apart. Changing
// the order changes the file layout, and k must lie in 0 to 17.
int16_t *param_field(qzsys_reson &w, int k) {
  // File order of the int16 parameter fields after the time block.
  int16_t *const f[kParamFields] = {&w.roll_offset,     &w.pitch_offset,      &w.heading_offset,  &w.time_delay,
                                    &w.transducer_depth, &w.transducer_height, &w.transducer_x,    &w.transducer_y,
                                    &w.antenna_z,       &w.antenna_x,         &w.antenna_y,       &w.motion_sensor_x,
                                    &w.motion_sensor_y, &w.motion_sensor_z,   &w.spare,           &w.line_number,
                                    &w.start_or_stop,   &w.xducer_serial_num};
  return f[k];
}

// Overwrites only the fields that the record carries. The caller must supply the full body length
// listed for the id, since nothing here checks it.
void decode(const Variant &v, unsigned char id, const unsigned char *b, qzsys_reson &w) {
  switch (id) {
    case kComment: {
      // Clearing first removes the tail of a longer earlier comment, and stopping one short of the
      // array keeps a terminating null.
      std::memset(w.comment, 0, sizeof(w.comment));
      for (int i = 0; i < QZSYS_RESON_COMMENT_LENGTH - 1 && b[i] != 0; i++) w.comment[i] = static_cast<char>(b[i]);
      break;
    }
    case kNav:
      get_time(b, &w.pos_year, &w.pos_month, &w.pos_day, &w.pos_hour, &w.pos_minute, &w.pos_sec,
               &w.pos_hundredth_sec, &w.pos_thousandth_sec);
      w.pos_latitude = be32(b + 8);
      w.pos_longitude = be32(b + 12);
      w.utm_northing = be32(b + 16);
      w.utm_easting = be32(b + 20);
      w.utm_zone_lon = be32(b + 24);
      w.utm_zone = static_cast<char>(b[28]);
      w.hemisphere = static_cast<char>(b[29]);
      w.ellipsoid = static_cast<char>(b[30]);
      w.pos_spare = static_cast<char>(b[31]);
      w.semi_major_axis = ube16(b + 32);
      w.other_quality = ube16(b + 34);
      break;
    case kParameter:
      get_time(b, &w.par_year, &w.par_month, &w.par_day, &w.par_hour, &w.par_minute, &w.par_sec,
               &w.par_hundredth_sec, &w.par_thousandth_sec);
      // The fields are two bytes each from offset 8; the last starts at 8 + 2 * 17 = 42 and the
      // end mark follows at 44.
      for (int k = 0; k < kParamFields; k++) *param_field(w, k) = be16(b + 8 + 2 * k);
      break;
    case kSvp:
    case kShortSvp: {
      get_time(b, &w.svp_year, &w.svp_month, &w.svp_day, &w.svp_hour, &w.svp_minute, &w.svp_sec,
               &w.svp_hundredth_sec, &w.svp_thousandth_sec);
      w.svp_latitude = be32(b + 8);
      w.svp_longitude = be32(b + 12);
      // The two profile records share a layout and differ only in how many depth and velocity
      // pairs they hold.
      const int pairs = id == kSvp ? 500 : 200;
      w.svp_num = 0;
      for (int k = 0; k < pairs; k++) {
        w.svp_depth[k] = be16(b + 16 + 4 * k);
        w.svp_vel[k] = be16(b + 18 + 4 * k);
        // The count runs to the last pair with a positive velocity, so a zero in between stays
        // inside the profile. Velocities 1500, 0, 1510 and then zeros give 3; all zeros give 0.
        if (w.svp_vel[k] > 0) w.svp_num = k + 1;
      }
      break;
    }
    case kBath60:
    case kBath101:
      // Pings, heading records and attitude records share these time fields, so each of them
      // replaces the time left by the one before.
      get_time(b, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.sec, &w.hundredth_sec, &w.thousandth_sec);
      w.latitude = be32(b + 8);
      w.longitude = be32(b + 12);
      w.roll = be16(b + 16);
      w.pitch = be16(b + 18);
      w.heading = ube16(b + 20);
      w.heave = be16(b + 22);
      w.ping_number = ube16(b + 24);
      w.sound_vel = ube16(b + 26);
      w.mode = static_cast<int8_t>(b[28]);
      w.gain1 = static_cast<int8_t>(b[29]);
      w.gain2 = static_cast<int8_t>(b[30]);
      w.gain3 = static_cast<int8_t>(b[31]);
      w.beams_bath = v.beams;
      for (int i = 0; i < v.beams; i++) {
        // A beam takes 12 bytes: five 16-bit values, then quality and amplitude as single unsigned
        // bytes. With 60 beams the last starts at 32 + 12 * 59 = 740.
        const unsigned char *p = b + 32 + 12 * i;
        w.bath[i] = be16(p);
        w.xtrack[i] = be16(p + 2);
        w.ltrack[i] = be16(p + 4);
        w.tt[i] = be16(p + 6);
        w.angle[i] = be16(p + 8);
        w.qual[i] = p[10];
        w.amp[i] = p[11];
      }
      break;
    case kHeading:
      get_time(b, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.sec, &w.hundredth_sec, &w.thousandth_sec);
      // The same field that a ping fills, so the latest heading stays in the work area until the
      // next ping or heading record.
      w.heading = ube16(b + 8);
      break;
    case kAttitude:
      get_time(b, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.sec, &w.hundredth_sec, &w.thousandth_sec);
      w.heave = be16(b + 8);
      w.roll = be16(b + 10);
      w.pitch = be16(b + 12);
      break;
    default:
      break;
  }
}

// Body of `r` from the work area; returns its length.
int encode(const Variant &v, const Record &r, const qzsys_reson &w, unsigned char *b) {
  // Unused bytes go out as zero. That ends a short comment and marks unused profile pairs, which
  // decode then leaves out of its count.
  std::memset(b, 0, static_cast<size_t>(r.body));
  switch (r.id) {
    case kComment:
      for (int i = 0; i < QZSYS_RESON_COMMENT_LENGTH && w.comment[i] != 0; i++)
        b[i] = static_cast<unsigned char>(w.comment[i]);
      break;
    case kNav:
      put_time(b, w.pos_year, w.pos_month, w.pos_day, w.pos_hour, w.pos_minute, w.pos_sec, w.pos_hundredth_sec,
               w.pos_thousandth_sec);
      put32(b + 8, w.pos_latitude);
      put32(b + 12, w.pos_longitude);
      put32(b + 16, w.utm_northing);
      put32(b + 20, w.utm_easting);
      put32(b + 24, w.utm_zone_lon);
      b[28] = static_cast<unsigned char>(w.utm_zone);
      b[29] = static_cast<unsigned char>(w.hemisphere);
      b[30] = static_cast<unsigned char>(w.ellipsoid);
      b[31] = static_cast<unsigned char>(w.pos_spare);
      put16(b + 32, w.semi_major_axis);
      put16(b + 34, w.other_quality);
      break;
    case kParameter: {
      put_time(b, w.par_year, w.par_month, w.par_day, w.par_hour, w.par_minute, w.par_sec, w.par_hundredth_sec,
               w.par_thousandth_sec);
      // param_field hands out mutable pointers, so the const is cast away; the fields are only
      // read here.
      auto &m = const_cast<qzsys_reson &>(w);
      for (int k = 0; k < kParamFields; k++) put16(b + 8 + 2 * k, *param_field(m, k));
      break;
    }
    case kSvp:
    case kShortSvp: {
      put_time(b, w.svp_year, w.svp_month, w.svp_day, w.svp_hour, w.svp_minute, w.svp_sec, w.svp_hundredth_sec,
               w.svp_thousandth_sec);
      put32(b + 8, w.svp_latitude);
      put32(b + 12, w.svp_longitude);
      const int pairs = r.id == kSvp ? 500 : 200;
      // Holds the count to what the record can carry: with 500 pairs, a count of 600 writes 500
      // and a negative one writes none.
      const int n = w.svp_num < 0 ? 0 : (w.svp_num > pairs ? pairs : w.svp_num);
      for (int k = 0; k < n; k++) {
        put16(b + 16 + 4 * k, w.svp_depth[k]);
        put16(b + 18 + 4 * k, w.svp_vel[k]);
      }
      break;
    }
    case kBath60:
    case kBath101:
      put_time(b, w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec);
      put32(b + 8, w.latitude);
      put32(b + 12, w.longitude);
      put16(b + 16, w.roll);
      put16(b + 18, w.pitch);
      put16(b + 20, w.heading);
      put16(b + 22, w.heave);
      put16(b + 24, w.ping_number);
      put16(b + 26, w.sound_vel);
      b[28] = static_cast<unsigned char>(w.mode);
      b[29] = static_cast<unsigned char>(w.gain1);
      b[30] = static_cast<unsigned char>(w.gain2);
      b[31] = static_cast<unsigned char>(w.gain3);
      // Goes by the format's beam count, not the store's, because the record length is fixed.
      // Beams that the store did not fill go out as the nulls left by copy_in.
      for (int i = 0; i < v.beams; i++) {
        unsigned char *p = b + 32 + 12 * i;
        put16(p, w.bath[i]);
        put16(p + 2, w.xtrack[i]);
        put16(p + 4, w.ltrack[i]);
        put16(p + 6, w.tt[i]);
        put16(p + 8, w.angle[i]);
        p[10] = static_cast<unsigned char>(w.qual[i]);
        p[11] = static_cast<unsigned char>(w.amp[i]);
      }
      break;
    case kHeading:
      put_time(b, w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec);
      put16(b + 8, w.heading);
      break;
    case kAttitude:
      put_time(b, w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec);
      put16(b + 8, w.heave);
      put16(b + 10, w.roll);
      put16(b + 12, w.pitch);
      break;
    default:
      break;
  }
  // Written last, over the final three bytes of the body, whatever the case above put there.
  std::memcpy(b + r.body - 3, kEndMark.data(), kEndMark.size());
  return r.body;
}

// Bounds the count before it is used as a copy length: a negative count becomes 0 and one above
// the array size becomes that size.
inline int beams_in_use(const qzsys_reson &s) {
  return s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : s.beams_bath);
}

// Work area into the caller's store: every block, the beams in use only.
void copy_out(const Variant &v, const qzsys_reson &w, qzsys_reson &s) {
  qz::seabat::copy_fields(w, s);
  const int n = beams_in_use(w);
  // The beam arrays hold 16-bit values, quality and amplitude included, so one byte count fits
  // them all.
  const size_t bytes = sizeof(int16_t) * static_cast<size_t>(n);
  std::memcpy(s.bath, w.bath, bytes);
  std::memcpy(s.xtrack, w.xtrack, bytes);
  std::memcpy(s.ltrack, w.ltrack, bytes);
  std::memcpy(s.angle, w.angle, bytes);
  std::memcpy(s.qual, w.qual, bytes);
  std::memcpy(s.amp, w.amp, bytes);
  if (v.tt_scale == 1) {
    std::memcpy(s.tt, w.tt, bytes);
    return;
  }
  for (int i = 0; i < n; i++) {
    // A scaled time beyond the 16-bit field is held at the limit and the beam marked doubtful.
    bool clamped = false;
    // With a scale of 5, a file value of 1200 becomes 6000, while 7000 would be 35000 and is held
    // at the 16-bit limit.
    s.tt[i] = qz::seabat::clamp_int16(static_cast<double>(w.tt[i]) * v.tt_scale, clamped);
    // A quality of zero is left alone, so a null beam does not turn into a doubtful one.
    if (clamped && s.qual[i] != 0) s.qual[i] = 1;
  }
}

// The caller's store into the work area; beams past the store's count are
// written as null so no earlier ping leaks into this one.
void copy_in(const Variant &v, const qzsys_reson &s, qzsys_reson &w) {
  qz::seabat::copy_fields(s, w);
  const int n = beams_in_use(s);
  // Replaces the count taken over with the other fields by the bounded one, so the work area never
  // holds a count beyond its arrays.
  w.beams_bath = n;
  const size_t bytes = sizeof(int16_t) * static_cast<size_t>(n);
  const size_t rest = sizeof(int16_t) * static_cast<size_t>(QZSYS_RESON_MAXBEAMS - n);
  // The two lists must keep the same order, as they are paired by index.
  int16_t *dst[] = {w.bath, w.xtrack, w.ltrack, w.tt, w.angle, w.qual, w.amp};
  const int16_t *src[] = {s.bath, s.xtrack, s.ltrack, s.tt, s.angle, s.qual, s.amp};
  for (int a = 0; a < 7; a++) {
    std::memcpy(dst[a], src[a], bytes);
    std::memset(dst[a] + n, 0, rest);
  }
  // Undoes the scaling of copy_out with integer division: 6000 gives 1200 again, and 6004 also
  // gives 1200 because the remainder is dropped.
  if (v.tt_scale != 1)
    for (int i = 0; i < n; i++) w.tt[i] = static_cast<int16_t>(s.tt[i] / v.tt_scale);
}

// Resets a store to an empty one that already carries the format's sonar and beam count. A null
// pointer is accepted and ignored.
void zero(const Variant &v, qzsys_reson *w) {
  if (w == nullptr) return;
  std::memset(w, 0, sizeof(*w));
  w->sonar = v.sonar;
  w->beams_bath = v.beams;
}

// Allocates the work area and the descriptor's own store together: either both exist on success,
// or the first is released when the second fails.
int alm(int verbose, const Variant &v, void *sonarcore_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(qzsys_reson));
  int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson), &d.work_area, error);
  if (status != QZ_SUCCESS) return status;
  status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson), &d.own_store, error);
  if (status != QZ_SUCCESS) {
    // A separate error variable keeps the release from overwriting the allocation error that the
    // caller should see.
    int e = 0;
    qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e);
    return status;
  }
  std::memset(d.own_store, 0, sizeof(qzsys_reson));
  zero(v, static_cast<qzsys_reson *>(d.work_area));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Releases both blocks even when the first release fails, and reports the first error met.
int dem(int verbose, void *sonarcore_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e1);
  const int s2 = qz_freed(verbose, __FILE__, __LINE__, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}

// Label search and record read. Unknown labels and stray bytes are passed
// over silently: the search resumes after the id byte of an unknown label.
int rd_data(const Variant &v, qz_io_descriptor &d, int *error) {
  auto &w = *static_cast<qzsys_reson *>(d.work_area);
  FILE *fp = d.qzfp;
  // Marks where the search starts, so any stray bytes ahead of the label count as part of this
  // record's span.
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  int status = QZ_FAILURE;
  // Offsets are counted here: asking the stream would cost a seek per record.
  long consumed = 0;
  for (;;) {
    // Held as an int so that the end of the stream stays distinct from a data byte of 0xFF.
    int c = getc(fp);
    if (c == EOF) {
      *error = QZ_ERROR_READ_EOF;
      break;
    }
    consumed++;
    if (c != kLabel) continue;
    c = getc(fp);
    if (c == EOF) {
      *error = QZ_ERROR_READ_EOF;
      break;
    }
    consumed++;
    const Record *r = find_record(v, static_cast<unsigned char>(c));
    if (r == nullptr) continue;
    unsigned char body[kMaxBody];
    const size_t got = std::fread(body, 1, static_cast<size_t>(r->body), fp);
    consumed += static_cast<long>(got);
    // A body cut off by the end of the file is reported as end of file. Nothing has been decoded
    // yet, so the work area keeps the previous record.
    if (got != static_cast<size_t>(r->body)) {
      *error = QZ_ERROR_READ_EOF;
      break;
    }
    decode(v, r->id, body, w);
    w.kind = r->kind;
    status = QZ_SUCCESS;
    break;
  }
  // Counts every byte taken, including those skipped and those of a failed read, so the next call
  // starts from the right position.
  d.file_bytes_read = static_cast<int>(d.file_bytes_read + consumed);
  return status;
}

int rt(int verbose, const Variant &v, void *sonarcore_ptr, void *store_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_reson *>(d.work_area);
  const int status = rd_data(v, d, error);
  d.new_error = *error;
  // After a failed read this is still the kind of the record before it, so the returned status has
  // to be checked first.
  d.new_kind = w.kind;
  if (status != QZ_SUCCESS) return status;

  // Each navigation record becomes a fix in the descriptor's list, which later pings without a
  // position draw on.
  if (w.kind == QZ_DATA_NAV) {
    int time_i[7];
    double time_d = 0.0;
    qz::seabat::time_out(w.pos_year, w.pos_month, w.pos_day, w.pos_hour, w.pos_minute, w.pos_sec,
                         w.pos_hundredth_sec, w.pos_thousandth_sec, time_i, &time_d);
    // A fix the list cannot keep fails the record: later pings would be
    // placed without it.
    if (qz_navint_add(verbose, &d, time_d, w.pos_longitude * qz::seabat::kPositionUnit,
                      w.pos_latitude * qz::seabat::kPositionUnit, error) != QZ_SUCCESS)
      return QZ_FAILURE;
  } else if (w.kind == QZ_DATA_DATA && w.latitude == 0 && w.longitude == 0 && d.nfix > 0) {
    int time_i[7];
    double time_d = 0.0, lon = 0.0, lat = 0.0, speed = 0.0;
    qz::seabat::time_out(w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec, time_i,
                         &time_d);
    // Interpolation reports into its own variable, which is not looked at, so it cannot change the
    // outcome of the read.
    int e = 0;
    // Heading is held in hundredths of a degree: 27000 becomes 270.
    qz_navint_interp(verbose, &d, time_d, w.heading * 0.01, 0.0, &lon, &lat, &speed, &e);
    // The position goes into the work area, so the copy below passes it on to the caller.
    w.longitude = qz::seabat::clamp_int32(lon / qz::seabat::kPositionUnit);
    w.latitude = qz::seabat::clamp_int32(lat / qz::seabat::kPositionUnit);
  }
  // With a null store the record is still decoded and its fix still listed; only the copy is left
  // out.
  if (store_ptr != nullptr) copy_out(v, w, *static_cast<qzsys_reson *>(store_ptr));
  return QZ_SUCCESS;
}

int wr_data(const Variant &v, qz_io_descriptor &d, const qzsys_reson &w, int *error) {
  const Record *r = nullptr;
  // A profile of up to 200 pairs goes into the short record; 201 or more need the long one.
  if (w.kind == QZ_DATA_VELOCITY_PROFILE)
    r = find_record(v, w.svp_num <= 200 ? kShortSvp : kSvp);
  else
    r = record_of_kind(v, w.kind);
  // Reached before anything is written, for example with a heading record in format 81, whose
  // table has none.
  if (r == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  const unsigned char label[2] = {kLabel, r->id};
  if (std::fwrite(label, 1, 2, d.qzfp) != 2) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  unsigned char body[kMaxBody];
  // The returned length is the fixed body size from the table, at most kMaxBody, so it fits the
  // buffer.
  const int n = encode(v, *r, w, body);
  if (std::fwrite(body, 1, static_cast<size_t>(n), d.qzfp) != static_cast<size_t>(n)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int wt(const Variant &v, void *sonarcore_ptr, void *store_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_reson *>(d.work_area);
  // A null store means that the work area is written as it stands, with the kind it already holds.
  if (store_ptr != nullptr) copy_in(v, *static_cast<const qzsys_reson *>(store_ptr), w);
  return wr_data(v, d, w, error);
}

}  // namespace

extern "C" {

int qzr_zero_cbat9001(int verbose, void *data_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_zero_cbat9001");
  // A null pointer passes through zero without effect and still reports success.
  zero(k81, static_cast<qzsys_reson *>(data_ptr));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// The function body is a try block and this macro supplies its handler, which is given the error
// pointer.
QZ_ENTRY_CATCH(error)

int qzr_zero_cbat8101(int verbose, void *data_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_zero_cbat8101");
  zero(k82, static_cast<qzsys_reson *>(data_ptr));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_alm_cbat9001(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_cbat9001");
  return alm(verbose, k81, sonarcore_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_alm_cbat8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_cbat8101");
  // Both formats allocate the same structures; the variant only sets the sonar and beam count of
  // the work area.
  return alm(verbose, k82, sonarcore_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_cbat9001(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_cbat9001");
  // Release depends only on the descriptor, so no variant is passed.
  return dem(verbose, sonarcore_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_cbat8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_cbat8101");
  return dem(verbose, sonarcore_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_cbat9001(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_cbat9001");
  return rt(verbose, k81, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_cbat8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_cbat8101");
  // Travel times have a scale of 1 here, so they reach the store unchanged and none is held at a
  // limit.
  return rt(verbose, k82, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_cbat9001(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_cbat9001");
  return wt(k81, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_cbat8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_cbat8101");
  // A store with fewer than 101 beams still gives a full-length ping record, its remaining beams
  // null.
  return wt(k82, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
