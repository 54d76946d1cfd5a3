// Format 83 driver: the text survey log of a data-logging package. Header
// lines set the offsets and beam geometry; attitude, heading and position
// lines feed the descriptor's lists; each sonar line becomes a ping whose
// depths and distances are computed here from the travel times.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "sonarcore/formats/seabat/qzr_seabat.h"
#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/formats/seabat/seabat_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::seabat::clamp_int16;
using qz::seabat::clamp_int32;
using qz::seabat::kPositionUnit;

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr int kLineMax = 1024;
constexpr int kNameWidth = 31;
constexpr int kMaxQualityWords = (QZSYS_RESON_MAXBEAMS + 3) / 4;

struct Devices {
  int nav = -1;
  int motion = -1;
  int sonar = -1;
};

// The driver's work record: the store's fields (transducer depth in
// centimetres) and the log's start time and beam geometry.
struct Work {
  qzsys_reson r;
  double start_time_d;
  double angle0;
  double angle_inc;
  // Device numbers of the header. Kept for the file, so a header line that
  // ends a read early does not make the rest of the header lose them.
  Devices dev;
  // Beam angles of the geometry last used, kept so a ping needs no
  // trigonometry per beam.
  double cached_angle0;
  double cached_inc;
  int cached_beams;
  double sin_beam[QZSYS_RESON_MAXBEAMS];
  double cos_beam[QZSYS_RESON_MAXBEAMS];
};


enum : int { kDevNav = 4, kDevMotion = 512, kDevSonar = 32784 };

// Four words at a time for form_run: eight characters each, and their values.
typedef uint64_t Words __attribute__((vector_size(32)));
typedef double Values __attribute__((vector_size(32)));

// The values of a run of numbers of form f, each one blank after the one
// before, from the blank at p: four at a time while all four have the form
// and lie wholly before end; returns how many were converted (a multiple of
// four). Each value as the shared scan gives it: the digits told by the
// form, as an integer, over the form's power of ten.
__attribute__((target_clones("avx2", "default"))) int form_run(const char *p, const char *end,
                                                               const qz::text::DecimalForm &f, double *out, int most) {
  const long step = 1 + static_cast<long>(f.length);
  const unsigned shift = 8 * (8 - f.count);
  int k = 0;
  for (; most - k >= 4 && end - p >= 3 * step + 9; k += 4, p += 4 * step) {
    uint64_t gathered[4];
    for (int j = 0; j < 4; j++) std::memcpy(&gathered[j], p + 1 + j * step, sizeof(uint64_t));
    Words t;
    std::memcpy(&t, gathered, sizeof t);
    t ^= 0x3030303030303030u;
    const Words bad = ((t ^ f.want) & f.fixed) | (((t + 0x7676767676767676u) | t) & f.digits);
    if ((bad[0] | bad[1] | bad[2] | bad[3]) != 0) break;
    Words d = ((t & f.below) | ((t >> 8) & ~f.below)) << shift;
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFu) * 0x000F424000000064u) +
         (((d >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
        32;
    // Below 2^52: each value made a double exactly by putting it under the
    // exponent of 2^52 and taking 2^52 off.
    const Values v = (__builtin_bit_cast(Values, d | 0x4330000000000000u) - 4503599627370496.0) / f.scale;
    std::memcpy(out + k, &v, sizeof v);
  }
  return k;
}

// A scan over one line with the conversions of the log's scan forms; a
// number must be finite.
class Scan {
 public:
  Scan(const char *p, const char *end) : sc_{p, end} {}

  bool integer(int &v) { return sc_.i(v); }

  bool number(double &v) {
    double x = 0.0;
    if (!sc_.d(x) || !std::isfinite(x)) return false;
    v = x;
    return true;
  }

  // One word of at most `width` characters; a longer word leaves its rest
  // for the next conversion.
  bool word(char *out, int width) { return sc_.word(out, static_cast<size_t>(width)); }

  // A character the scan form names: matched exactly, no blanks before it.
  bool literal(char c) { return sc_.lit(c); }

  // Next blank-separated token as a number; false at the end of the line,
  // `converted` false when the token is not a number. Plain decimals take
  // a shortcut with the general scan's value; anything else the general scan.
  bool next_number(double &v, bool &converted) {
    if (plain_decimal(v)) {
      converted = true;
      return true;
    }
    return any_number(v, converted);
  }

  // The plain decimals next_number would convert, as many as `most` while
  // they come one after another; returns how many. Runs of values printed
  // alike (the form of the one before) go four at a time; where the form
  // keeps changing, the runs are tried again only every few values.
  int decimals(double *out, int most) {
    const char *p = sc_.p;
    const char *const end = sc_.end;
    int k = 0, wait = 0;
    while (k < most) {
      if (wait > 0) {
        wait--;
      } else if (form_.length != 0 && most - k >= 4 && p < end && *p == ' ') {
        const int run = form_run(p, end, form_, out + k, most - k);
        k += run;
        p += run * (1 + static_cast<long>(form_.length));
        if (run == 0) wait = 4;
        if (k == most) break;
      }
      const char *q = qz::text::blank_decimal(p, end, out[k], form_);
      if (q == nullptr) break;
      p = q;
      k++;
    }
    sc_.p = p;
    return k;
  }

 private:
  bool any_number(double &v, bool &converted) {
    sc_.skip();
    if (sc_.at_end()) return false;
    const char *q = qz::text::number(sc_.p, sc_.end, v);
    converted = q != nullptr && std::isfinite(v) && (q == sc_.end || qz::text::is_space(*q));
    if (converted)
      sc_.p = q;
    else
      sc_.skip_word();
    return true;
  }

  // The shared scan's plain-decimal shortcut: same value, one word read,
  // and numbers printed alike told at a glance.
  bool plain_decimal(double &v) {
    const char *q = qz::text::blank_decimal(sc_.p, sc_.end, v, form_);
    if (q == nullptr) return false;
    sc_.p = q;
    return true;
  }

  qz::text::Scan sc_;
  qz::text::DecimalForm form_;
};


void store_time(double t, int *year, int *month, int *day, int *hour, int *minute, int *sec, int *hs, int *ts) {
  int time_i[7];
  qz_get_date(0, t, time_i);
  qz::seabat::time_in(time_i, year, month, day, hour, minute, sec, hs, ts);
}

void ping_time(qzsys_reson &r, double t) {
  store_time(t, &r.year, &r.month, &r.day, &r.hour, &r.minute, &r.sec, &r.hundredth_sec, &r.thousandth_sec);
}

int16_t cm16(double metres) {
  bool clamped = false;
  return clamp_int16(metres * 100.0, clamped);
}

void set_geometry(Work &w) {
  const int n = w.r.beams_bath;
  if (n == w.cached_beams && w.angle0 == w.cached_angle0 && w.angle_inc == w.cached_inc) return;
  for (int i = 0; i < n; i++) {
    const double a = (i * w.angle_inc + w.angle0) * kDegToRad;
    w.sin_beam[i] = std::sin(a);
    w.cos_beam[i] = std::cos(a);
  }
  w.cached_beams = n;
  w.cached_angle0 = w.angle0;
  w.cached_inc = w.angle_inc;
}


typedef int32_t Ints __attribute__((vector_size(16)));
typedef int16_t Shorts __attribute__((vector_size(8)));

// A field's value held at +-32767, NaN as 0, still a double (truncated
// later); for one beam or four alike. It differs from v where v was held.
// (By reference: a vector of four doubles passes differently with and
// without the vector unit.)
template <class V>
inline void held_int16(const V &v, V &held) {
  const V lim = V{} + 32767.0;
  V h = v < -lim ? -lim : v;
  h = h > lim ? lim : h;
  held = v == v ? h : V{};
}

inline int16_t field16(const double &held) { return static_cast<int16_t>(static_cast<int>(held)); }
inline Shorts field16(const Values &held) {
  return __builtin_convertvector(__builtin_convertvector(held, Ints), Shorts);
}

// Travel times in the store's unit, held at the field's limits; the values
// come from the scan, so they are finite. Four at a time, the rest alike.
__attribute__((target_clones("avx2", "default"))) void travel_times(const double *__restrict v, int n,
                                                                    int16_t *__restrict tt) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Values x;
    std::memcpy(&x, v + i, sizeof x);
    Values held;
    held_int16<Values>(x * 100.0, held);
    const Shorts t = field16(held);
    std::memcpy(tt + i, &t, sizeof t);
  }
  for (; i < n; i++) {
    double held;
    held_int16(v[i] * 100.0, held);
    tt[i] = field16(held);
  }
}

// The roll and pitch of a ping, the scale from travel time to range and
// the heave.
struct Turn {
  double roll, cr, sr, cp, sp, range_scale, heave;
};

// The held angle, distances and depth of beams at angle a (degrees, before
// the roll is taken off) from the sines and cosines of their angles and
// their travel times; and where a distance or depth was held. Takeoff angle
// theta and azimuth phi of roll angle 90 - a and pitch p reduce to
// cos(theta) = cos p cos a, cos(phi) sin(theta) = sin a and
// sin(phi) sin(theta) = sin p cos a; the beam angles are turned by the roll
// through the angle-difference formulas. One beam or four alike, so the
// tail of a ping gets the values its vectors would.
template <class V, class M>
struct BeamFields {
  V angle, across, along, depth;
  M clamped;
};

template <class V>
inline auto beam_fields(const Turn &t, const V &a, const V &sb, const V &cb, const V &times, double depth_cm) {
  const V sa = sb * t.cr - cb * t.sr;
  const V ca = cb * t.cr + sb * t.sr;
  const V range = t.range_scale * times;
  const V across = sa * range * 100.0, along = t.sp * ca * range * 100.0;
  const V depth = (t.cp * ca * range + t.heave) * 100.0 + depth_cm;
  V angle, hx, hl, hd;
  held_int16<V>(a * 200.0, angle);
  held_int16(across, hx);
  held_int16(along, hl);
  held_int16(depth, hd);
  const auto clamped = (hx != across) | (hl != along) | (hd != depth);
  return BeamFields<V, decltype(clamped)>{angle, hx, hl, hd, clamped};
}

// Angles, distances, depths and flags of the ping's beams from their travel
// times, four beams at a time; the vector clone has no fused multiply-add,
// so every machine gets the same values.
__attribute__((target_clones("avx2", "default"))) void beam_geometry(Work &w, const Turn &ping, int nb) {
  qzsys_reson &r = w.r;
  // A copy: the stores of the fields could reach the caller's, which would
  // then be loaded again for every four beams.
  const Turn turn = ping;
  const double angle0 = w.angle0, inc = w.angle_inc, roll = turn.roll;
  const double depth_cm = r.transducer_depth;
  const int16_t sm2000_mark = r.sonar == QZSYS_RESON_SM2000 ? 3 : 0;
  // A depth or distance beyond its field is held at the limit and marked
  // doubtful; a beam without quality stays so. (q - q + c: c as one beam's
  // quality or four.)
  const auto quality = [sm2000_mark](auto q, auto clamped) {
    const auto marked = sm2000_mark != 0 ? q - q + sm2000_mark : q;
    return q == 0 ? q : (clamped ? q - q + 1 : marked);
  };
  int i = 0;
  for (; i + 4 <= nb; i += 4) {
    Shorts tt, q;
    Values sb, cb;
    std::memcpy(&tt, r.tt + i, sizeof tt);
    std::memcpy(&q, r.qual + i, sizeof q);
    std::memcpy(&sb, w.sin_beam + i, sizeof sb);
    std::memcpy(&cb, w.cos_beam + i, sizeof cb);
    const Values index = Values{0.0, 1.0, 2.0, 3.0} + i;
    const Values a = index * inc + angle0 - roll;
    const Values times = __builtin_convertvector(__builtin_convertvector(tt, Ints), Values);
    const auto f = beam_fields(turn, a, sb, cb, times, depth_cm);
    const Shorts fields[4] = {field16(f.angle), field16(f.across), field16(f.along), field16(f.depth)};
    std::memcpy(r.angle + i, &fields[0], sizeof(Shorts));
    std::memcpy(r.xtrack + i, &fields[1], sizeof(Shorts));
    std::memcpy(r.ltrack + i, &fields[2], sizeof(Shorts));
    std::memcpy(r.bath + i, &fields[3], sizeof(Shorts));
    const Shorts mark = quality(q, __builtin_convertvector(__builtin_convertvector(f.clamped, Ints), Shorts) != 0);
    std::memcpy(r.qual + i, &mark, sizeof mark);
  }
  for (; i < nb; i++) {
    const double a = i * inc + angle0 - roll;
    const auto f = beam_fields(turn, a, w.sin_beam[i], w.cos_beam[i], static_cast<double>(r.tt[i]), depth_cm);
    r.angle[i] = field16(f.angle);
    r.xtrack[i] = field16(f.across);
    r.ltrack[i] = field16(f.along);
    r.bath[i] = field16(f.depth);
    r.qual[i] = static_cast<int16_t>(quality(r.qual[i], f.clamped));
  }
}

// Outcome of one line: passed over, a record, a record that cannot be
// trusted (error -9 for it), or one that fails with its error set (a sample
// the lists could not keep: later pings would be placed without it).
enum class Line { Skip, Record, Bad, Failed };

Line header_tnd(Work &w, Scan sc) {
  int hh = 0, mm = 0, ss = 0, mo = 0, dd = 0, yy = 0;
  if (!(sc.integer(hh) && sc.literal(':') && sc.integer(mm) && sc.literal(':') && sc.integer(ss) && sc.integer(mo) &&
        sc.literal('/') && sc.integer(dd) && sc.literal('/') && sc.integer(yy)))
    return Line::Skip;
  int time_i[7] = {0, mo, dd, hh, mm, ss, 0};
  qz_fix_y2k(0, yy, &time_i[0]);
  qz_get_time(0, time_i, &w.start_time_d);
  qzsys_reson &r = w.r;
  r.par_year = yy;
  r.par_month = mo;
  r.par_day = dd;
  r.par_hour = hh;
  r.par_minute = mm;
  r.par_sec = ss;
  r.par_hundredth_sec = 0;
  r.par_thousandth_sec = 0;
  return Line::Skip;
}

Line header_dev(Devices &dev, Scan sc) {
  int number = 0, type = 0;
  char name[kNameWidth + 1];
  if (!(sc.integer(number) && sc.integer(type) && sc.word(name, kNameWidth))) return Line::Skip;
  if (type == kDevNav) dev.nav = number;
  else if (type == kDevMotion) dev.motion = number;
  else if (type == kDevSonar) dev.sonar = number;
  return Line::Skip;
}

Line header_off(Work &w, const Devices &dev, Scan sc) {
  int number = 0;
  double x = 0, y = 0, z = 0, hoff = 0, roff = 0, poff = 0, latency = 0;
  if (!(sc.integer(number) && sc.number(x) && sc.number(y) && sc.number(z) && sc.number(hoff) && sc.number(roff) &&
        sc.number(poff) && sc.number(latency)))
    return Line::Skip;
  qzsys_reson &r = w.r;
  bool clamped = false;
  if (number == dev.nav) {
    r.antenna_x = cm16(x);
    r.antenna_y = cm16(y);
    r.antenna_z = cm16(z);
    r.time_delay = clamp_int16(latency * 1000.0, clamped);
    return Line::Skip;
  }
  if (number == dev.motion) {
    r.motion_sensor_x = cm16(x);
    r.motion_sensor_y = cm16(y);
    r.motion_sensor_z = cm16(z);
  } else if (number == dev.sonar) {
    r.transducer_x = cm16(x);
    r.transducer_y = cm16(y);
    r.transducer_depth = cm16(z);
  } else {
    return Line::Skip;
  }
  r.heading_offset = clamp_int16(hoff * 100.0 + r.heading_offset, clamped);
  r.roll_offset = clamp_int16(roff * 100.0 + r.roll_offset, clamped);
  r.pitch_offset = clamp_int16(poff * 100.0 + r.pitch_offset, clamped);
  return Line::Skip;
}

Line header_prd(Work &w, const Devices &dev, Scan sc) {
  int number = 0, beams = 0;
  double angle0 = 0, inc = 0;
  char name[kNameWidth + 1];
  if (!(sc.integer(number) && sc.word(name, kNameWidth) && sc.number(angle0) && sc.number(inc) &&
        sc.integer(beams)))
    return Line::Skip;
  if (number != dev.sonar) return Line::Skip;
  // The store holds 101 beams; a longer geometry cannot be taken.
  if (beams < 0 || beams > QZSYS_RESON_MAXBEAMS) return Line::Bad;
  w.r.beams_bath = beams;
  w.angle0 = angle0;
  w.angle_inc = inc;
  if (std::strcmp(name, "SEA8101") == 0) w.r.sonar = QZSYS_RESON_SEABAT8101;
  else if (std::strcmp(name, "SM2000") == 0) w.r.sonar = QZSYS_RESON_SM2000;
  return Line::Skip;
}

Line data_hcp(int verbose, qz_io_descriptor &d, Work &w, Scan sc, int *error) {
  double clock = 0, heave = 0, roll = 0, pitch = 0;
  if (!(sc.number(clock) && sc.number(heave) && sc.number(roll) && sc.number(pitch))) return Line::Skip;
  qzsys_reson &r = w.r;
  roll += r.roll_offset * 0.01;
  pitch += r.pitch_offset * 0.01;
  const double t = clock + w.start_time_d;
  ping_time(r, t);
  if (qz_attint_add(verbose, &d, t, heave, roll, pitch, error) != QZ_SUCCESS) return Line::Failed;
  r.heave = clamp_int32(heave * 1000.0);
  r.roll = clamp_int32(roll * 200.0);
  r.pitch = clamp_int32(pitch * 200.0);
  r.kind = QZ_DATA_ATTITUDE;
  return Line::Record;
}

Line data_gyr(int verbose, qz_io_descriptor &d, Work &w, Scan sc, int *error) {
  double clock = 0, heading = 0;
  if (!(sc.number(clock) && sc.number(heading))) return Line::Skip;
  qzsys_reson &r = w.r;
  heading += r.heading_offset * 0.01;
  const double t = clock + w.start_time_d;
  ping_time(r, t);
  if (qz_hedint_add(verbose, &d, t, heading, error) != QZ_SUCCESS) return Line::Failed;
  r.heading = clamp_int32(heading * 100.0);
  r.kind = QZ_DATA_HEADING;
  return Line::Record;
}

Line data_pos(Work &w, Scan sc) {
  double clock = 0, easting = 0, northing = 0;
  if (!(sc.number(clock) && sc.number(easting) && sc.number(northing))) return Line::Skip;
  qzsys_reson &r = w.r;
  clock += r.time_delay * 0.001;
  ping_time(r, clock + w.start_time_d);
  r.utm_northing = clamp_int32(northing * 100.0);
  r.utm_easting = clamp_int32(easting * 100.0);
  r.kind = QZ_DATA_NAV;
  return Line::Skip;
}

Line data_raw(int verbose, qz_io_descriptor &d, Work &w, Scan sc, int *error) {
  double clock = 0, lat = 0, lon = 0, u1 = 0, u2 = 0;
  int unused = 0;
  if (!(sc.number(clock) && sc.integer(unused) && sc.number(lat) && sc.number(lon) && sc.number(u1) &&
        sc.number(u2)))
    return Line::Skip;
  qzsys_reson &r = w.r;
  lat *= 0.0001;
  lon *= 0.0001;
  const double t = clock + r.time_delay * 0.001 + w.start_time_d;
  store_time(t, &r.pos_year, &r.pos_month, &r.pos_day, &r.pos_hour, &r.pos_minute, &r.pos_sec,
             &r.pos_hundredth_sec, &r.pos_thousandth_sec);
  if (qz_navint_add(verbose, &d, t, lon, lat, error) != QZ_SUCCESS) return Line::Failed;
  double heave = 0, roll = 0, pitch = 0, heading = 0;
  qz_attint_interp(verbose, &d, t, &heave, &roll, &pitch, error);
  qz_hedint_interp(verbose, &d, t, &heading, error);
  r.heave = clamp_int32(heave * 1000.0);
  r.roll = clamp_int32(roll * 200.0);
  r.pitch = clamp_int32(pitch * 200.0);
  r.heading = clamp_int32(heading * 100.0);
  r.pos_latitude = clamp_int32(lat / kPositionUnit);
  r.pos_longitude = clamp_int32(lon / kPositionUnit);
  r.kind = QZ_DATA_NAV;
  return Line::Record;
}

Line data_sb2(int verbose, qz_io_descriptor &d, Work &w, Scan sc, int *error) {
  double clock = 0, count = 0, sv = 0;
  bool converted = false;
  // The clock, the value count and the sound velocity must all convert.
  if (!(sc.next_number(clock, converted) && converted)) return Line::Bad;
  if (!(sc.next_number(count, converted) && converted)) return Line::Bad;
  if (!(sc.next_number(sv, converted) && converted)) return Line::Bad;
  if (count < 1.0 || count > 1000.0) return Line::Bad;
  const int c = static_cast<int>(count);
  const int n = static_cast<int>(std::floor((c - 1) * 0.8));
  const int m = c - n - 1;
  // More values than the store's beams is a line that cannot be taken.
  if (n > QZSYS_RESON_MAXBEAMS || m > kMaxQualityWords) return Line::Bad;
  qzsys_reson &r = w.r;
  double times[QZSYS_RESON_MAXBEAMS];
  int16_t qual[QZSYS_RESON_MAXBEAMS + 3];
  int got = 0;
  while (got < n) {
    got += sc.decimals(times + got, n - got);
    if (got == n) break;
    double v = 0;
    if (!sc.next_number(v, converted)) return Line::Bad;
    if (converted) times[got++] = v;
  }
  double words[kMaxQualityWords];
  for (int k = 0; k < m;) {
    k += sc.decimals(words + k, m - k);
    if (k == m) break;
    if (!(sc.next_number(words[k], converted) && converted)) return Line::Bad;
    k++;
  }
  for (int k = 0; k < m; k++) {
    const double v = words[k];
    if (v < -2147483648.0 || v > 2147483647.0) return Line::Bad;
    const int word = static_cast<int>(v);
    qual[4 * k] = static_cast<int16_t>((word >> 6) & 3);
    qual[4 * k + 1] = static_cast<int16_t>((word >> 4) & 3);
    qual[4 * k + 2] = static_cast<int16_t>((word >> 2) & 3);
    qual[4 * k + 3] = static_cast<int16_t>(word & 3);
  }
  travel_times(times, n, r.tt);
  const int nq = 4 * m < QZSYS_RESON_MAXBEAMS ? 4 * m : QZSYS_RESON_MAXBEAMS;
  std::memcpy(r.qual, qual, sizeof(int16_t) * static_cast<size_t>(nq));
  r.sound_vel = clamp_int32(sv * 10.0);

  const double t = clock + w.start_time_d;
  ping_time(r, t);
  double h = 0, roll = 0, pitch = 0, heading = 0, lon = 0, lat = 0, speed = 0;
  qz_attint_interp(verbose, &d, t, &h, &roll, &pitch, error);
  qz_hedint_interp(verbose, &d, t, &heading, error);
  qz_navint_interp(verbose, &d, t, heading, 0.0, &lon, &lat, &speed, error);
  double lx = 0, ly = 0, lz = 0;
  qz_lever(verbose, r.transducer_x * 0.01, r.transducer_y * 0.01, r.transducer_depth * 0.01, r.antenna_x * 0.01,
           r.antenna_y * 0.01, r.antenna_z * 0.01, r.motion_sensor_x * 0.01, r.motion_sensor_y * 0.01,
           r.motion_sensor_z * 0.01, r.pitch_offset * 0.01 - pitch, roll - r.roll_offset * 0.01, &lx, &ly, &lz,
           error);
  h += lz;
  r.heave = clamp_int32(h * 1000.0);
  r.roll = clamp_int32(roll * 200.0);
  r.pitch = clamp_int32(pitch * 200.0);
  r.heading = clamp_int32(heading * 100.0);
  r.latitude = clamp_int32(lat / kPositionUnit);
  r.longitude = clamp_int32(lon / kPositionUnit);

  set_geometry(w);
  const double sr = std::sin(roll * kDegToRad), cr = std::cos(roll * kDegToRad);
  const double sp = std::sin(pitch * kDegToRad), cp = std::cos(pitch * kDegToRad);
  const int nb = r.beams_bath;
  const double range_scale = r.sound_vel * 0.0000005;
  const Turn turn{roll, cr, sr, cp, sp, range_scale, h};
  beam_geometry(w, turn, nb);
  *error = QZ_ERROR_NONE;
  r.kind = QZ_DATA_DATA;
  return Line::Record;
}

bool tag_is(const char *line, const char *tag) { return std::strncmp(line, tag, 3) == 0; }

int rd_data(int verbose, qz_io_descriptor &d, int *error) {
  auto &w = *static_cast<Work *>(d.work_area);
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  Devices &dev = w.dev;
  char spill[kLineMax];
  int status = QZ_FAILURE;
  // Offsets are counted here: asking the stream would cost a seek per record.
  long consumed = 0;
  for (;;) {
    // Read where the stream holds it, as fgets would cut it, ended as any
    // system ends lines ('\n', "\r\n" or a lone '\r'); copied only when it
    // crosses the end of the stream's buffer. A byte-order mark before the
    // first line is no part of it.
    const char *line = nullptr;
    size_t taken = 0;
    size_t len = qz::text::next_text_line(d.qzfp, spill, kLineMax, &line, &taken);
    if (line == nullptr) {
      *error = QZ_ERROR_READ_EOF;
      status = QZ_FAILURE;
      break;
    }
    *error = QZ_ERROR_NONE;
    if (d.file_bytes_read == 0 && consumed == 0) qz::text::skip_byte_order_mark(&line, &len);
    consumed += static_cast<long>(taken);
    const char *end = line + len;
    const Scan header(len > 4 ? line + 4 : end, end);
    const Scan data(len > 6 ? line + 6 : end, end);
    Line got = Line::Skip;
    if (tag_is(line, "HCP")) got = data_hcp(verbose, d, w, data, error);
    else if (tag_is(line, "GYR")) got = data_gyr(verbose, d, w, data, error);
    else if (tag_is(line, "POS")) got = data_pos(w, data);
    else if (tag_is(line, "RAW")) got = data_raw(verbose, d, w, data, error);
    else if (tag_is(line, "SB2")) got = data_sb2(verbose, d, w, data, error);
    else if (tag_is(line, "TND")) got = header_tnd(w, header);
    else if (tag_is(line, "DEV")) got = header_dev(dev, header);
    else if (tag_is(line, "OFF")) got = header_off(w, dev, header);
    else if (tag_is(line, "PRD")) got = header_prd(w, dev, header);
    else if (tag_is(line, "EOH")) {
      w.r.kind = QZ_DATA_PARAMETER;
      got = Line::Record;
    }
    if (got == Line::Record) {
      status = QZ_SUCCESS;
      break;
    }
    if (got == Line::Bad) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      status = QZ_FAILURE;
      break;
    }
    if (got == Line::Failed) break;
  }
  d.file_bytes_read = static_cast<int>(d.file_bytes_read + consumed);
  return status;
}

void copy_out(const Work &w, qzsys_reson &s) {
  qz::seabat::copy_fields(w.r, s);
  bool clamped = false;
  s.transducer_depth = clamp_int16(w.r.transducer_depth * 10.0, clamped);
  // The seven beam fields lie one after another: copied whole as one block
  // of a size known when compiling, past the ping's beams too, which the
  // store's count leaves unused.
  constexpr size_t kBeamFields = offsetof(qzsys_reson, amp) + sizeof(qzsys_reson::amp) - offsetof(qzsys_reson, bath);
  static_assert(kBeamFields == 7 * sizeof(qzsys_reson::bath));
  qz::copy_bytes(s.bath, w.r.bath, kBeamFields);
}

}  // namespace

extern "C" {

int qzr_alm_hypc8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_hypc8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(Work), &d.work_area, error);
  if (status != QZ_SUCCESS) return status;
  status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson), &d.own_store, error);
  if (status != QZ_SUCCESS) {
    int e = 0;
    qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e);
    return status;
  }
  Work *w = new (d.work_area) Work{};
  w->cached_beams = -1;
  std::memset(d.own_store, 0, sizeof(qzsys_reson));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hypc8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_hypc8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e1);
  const int s2 = qz_freed(verbose, __FILE__, __LINE__, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hypc8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_hypc8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  const int status = rd_data(verbose, d, error);
  d.new_error = *error;
  d.new_kind = w.r.kind;
  if (status != QZ_SUCCESS) return status;
  qzsys_reson &r = w.r;
  if (r.kind == QZ_DATA_DATA && r.latitude == 0 && r.longitude == 0 && d.nfix > 0) {
    int time_i[7];
    double time_d = 0, lon = 0, lat = 0, speed = 0;
    qz::seabat::time_out(r.year, r.month, r.day, r.hour, r.minute, r.sec, r.hundredth_sec, r.thousandth_sec, time_i,
                         &time_d);
    int e = 0;
    qz_navint_interp(verbose, &d, time_d, r.heading * 0.01, 0.0, &lon, &lat, &speed, &e);
    r.longitude = clamp_int32(lon / kPositionUnit);
    r.latitude = clamp_int32(lat / kPositionUnit);
  }
  if (store_ptr != nullptr) copy_out(w, *static_cast<qzsys_reson *>(store_ptr));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
