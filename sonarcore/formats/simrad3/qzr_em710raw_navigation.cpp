// Format 58: which position datagrams feed the navigation list, and where
// pings are placed, also those recorded before the first fix.
//
// A file may carry fixes of several positioning systems; the one marked
// active (descriptor bit 7) is the vessel's position and alone feeds the
// list. Many files mark none: then the first system seen stands in. Once
// per file, at its first position datagram or first ping, the datagrams
// ahead are walked by their lengths to find out whether any system is
// marked and to take the first two fixes of the feeding system, which go
// to the lists at once; the stream is put back.
#include <cmath>
#include <cstdio>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::em710 {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// How far ahead the look-ahead searches; a file that marks a system does
// so from its first position datagrams, so the search for a mark ends after
// this many of them.
constexpr long long kLookaheadLimit = 64ll << 20;
constexpr int kMarkSearchFixes = 32;

// Position datagram body (after the 8 header bytes).
constexpr std::size_t kPosFixedBody = 30;
constexpr std::size_t kPosLat = 12, kPosLon = 16, kPosSpeed = 22, kPosCourse = 24, kPosHeading = 26, kPosSystem = 28;

bool fix_given(int lat, int lon) {
  return lat != QZSYS_SIMRAD3_INVALID_INT && lon != QZSYS_SIMRAD3_INVALID_INT;
}

bool heading_given(int heading) {
  // 65535 is the datagram's own mark of a missing heading.
  return heading != QZSYS_SIMRAD3_INVALID_INT && heading != QZSYS_SIMRAD3_INVALID_U16;
}

// Whether a datagram of this system descriptor feeds navigation.
bool feeds(Navigation &nav, int system) {
  if (system & 0x80) {
    nav.active_seen = true;
    return true;
  }
  if (nav.active_seen) return false;
  if (nav.first_system == 0) nav.first_system = (system & 0x03) + 1;
  return nav.first_system == (system & 0x03) + 1;
}

// Keeps the first two fixes of the feeding system, in time order.
void note_first(Navigation &nav, const NavFix &f) {
  if (nav.nfirst >= 2 || (nav.nfirst == 1 && !(f.t > nav.first[0].t))) return;
  nav.first[nav.nfirst++] = f;
}

// Fixes of one system class found ahead.
struct Found {
  int n = 0;
  NavFix fix[2];
  int heading[2]{};
  void add(const NavFix &f, int h) {
    if (n >= 2 || (n == 1 && !(f.t > fix[0].t))) return;
    heading[n] = h;
    fix[n++] = f;
  }
};

// Moves the stream on by n bytes. Datagrams of ordinary size are read
// through, as the stream mostly holds them buffered already (a seek is a
// system call each); only large ones, such as water column, are skipped.
bool skip(FILE *fp, std::size_t n) {
  constexpr std::size_t kReadThrough = 64 * 1024;
  if (n > kReadThrough) return fseeko(fp, static_cast<off_t>(n), SEEK_CUR) == 0;
  unsigned char scratch[4096];
  while (n > 0) {
    const std::size_t k = n < sizeof(scratch) ? n : sizeof(scratch);
    if (fread(scratch, 1, k, fp) != k) return false;
    n -= k;
  }
  return true;
}

// Walks the datagrams from file offset `from` (the stream is put back).
// False when a fix found could not be kept in the lists (error set).
bool look_ahead(int verbose, qz_io_descriptor *d, Navigation &nav, off_t from, int *error) {
  nav.looked_ahead = true;
  FILE *fp = d->qzfp;
  if (fp == nullptr) return true;
  const off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, from, SEEK_SET) != 0) {
    clearerr(fp);
    fseeko(fp, here, SEEK_SET);
    return true;
  }
  const int swap = d->save_int[kSwapSlot] == 0 ? 0 : 1;
  Found active, unmarked;
  int unmarked_system = 0;
  long long scanned = 0;
  int positions = 0;
  unsigned char head[kHeaderSize];
  while (active.n < 2 && !(active.n == 0 && unmarked.n == 2 && positions >= kMarkSearchFixes) &&
         scanned < kLookaheadLimit && fread(head, 1, sizeof(head), fp) == sizeof(head)) {
    const uint32_t length = qz::get<uint32_t>(head, swap);
    if (head[4] != 0x02 || length < 7) break;  // damaged: the reading loop will resynchronise
    std::size_t consumed = 0;                  // body bytes read
    if (head[5] == 'P' && length - 4 >= kPosFixedBody) {
      unsigned char body[kPosFixedBody];
      if (fread(body, 1, sizeof(body), fp) != sizeof(body)) break;
      consumed += sizeof(body);
      ++positions;
      const int lat = qz::get<int32_t>(body + kPosLat, swap), lon = qz::get<int32_t>(body + kPosLon, swap);
      const int system = body[kPosSystem];
      const bool given = fix_given(lat, lon);
      // Fixes off the globe are damage: the reading loop refuses them too.
      if (!given || qz::simrad3::valid_fix(lon * 1e-7, lat * 5e-8)) {
        NavFix f;
        f.t = qz::simrad3::time_of(verbose, qz::get<int32_t>(body, swap), qz::get<int32_t>(body + 4, swap));
        f.lon = lon * 1e-7;
        f.lat = lat * 5e-8;
        f.speed = qz::get<uint16_t>(body + kPosSpeed, swap);
        f.course = qz::get<uint16_t>(body + kPosCourse, swap);
        const int heading = qz::get<uint16_t>(body + kPosHeading, swap);
        if (system & 0x80) {
          if (given) active.add(f, heading);
        } else {
          if (unmarked_system == 0) unmarked_system = (system & 0x03) + 1;
          if (given && unmarked_system == (system & 0x03) + 1) unmarked.add(f, heading);
        }
      }
    }
    if (!skip(fp, length - 4 - consumed)) break;
    scanned += 4 + static_cast<long long>(length);
  }
  clearerr(fp);
  fseeko(fp, here, SEEK_SET);

  const Found *use = nullptr;
  if (active.n > 0) {
    nav.active_seen = true;
    use = &active;
  } else if (unmarked_system != 0 && nav.first_system == 0) {
    nav.first_system = unmarked_system;
    use = &unmarked;
  } else if (unmarked_system != 0 && nav.first_system == unmarked_system) {
    use = &unmarked;
  }
  if (use == nullptr) return true;
  for (int k = 0; k < use->n; ++k) {
    const NavFix &f = use->fix[k];
    if (qz_navint_add(verbose, d, f.t, f.lon, f.lat, error) != QZ_SUCCESS ||
        (heading_given(use->heading[k]) && qz_hedint_add(verbose, d, f.t, use->heading[k] * 0.01, error) != QZ_SUCCESS))
      return false;
    note_first(nav, f);
  }
  if (nav.speed == 0xFFFF && use->n > 0) nav.speed = use->fix[0].speed;
  return true;
}

}  // namespace

int feed_position(int verbose, qz_io_descriptor *d, WorkArea &w, const qzsys_simrad3 &store, int *error) {
  Navigation &nav = w.nav;
  const bool given = fix_given(store.pos_latitude, store.pos_longitude);
  const double lon = store.pos_longitude * 1e-7, lat = store.pos_latitude * 5e-8;
  if (given && !qz::simrad3::valid_fix(lon, lat)) {
    // A fix off the globe is damage: it feeds nothing.
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (!nav.looked_ahead) {
    // Start at this datagram: it is the first candidate.
    const off_t end = d->qzfp != nullptr ? ftello(d->qzfp) : -1;
    const off_t start = end - 4 - static_cast<off_t>(static_cast<uint32_t>(d->save_int[kLengthSlot]));
    if (end >= 0 && start >= 0 && !look_ahead(verbose, d, nav, start, error)) return QZ_FAILURE;
    nav.looked_ahead = true;
  }
  if (!feeds(nav, store.pos_system)) return QZ_SUCCESS;
  const double t = qz::simrad3::time_of(verbose, store.pos_date, store.pos_msec);
  // A fix the list cannot keep fails the record: later pings would be
  // placed without it.
  if (given) {
    if (qz_navint_add(verbose, d, t, lon, lat, error) != QZ_SUCCESS) return QZ_FAILURE;
    NavFix f;
    f.t = t, f.lon = lon, f.lat = lat, f.speed = store.pos_speed, f.course = store.pos_course;
    note_first(nav, f);
  }
  if (heading_given(store.pos_heading) && qz_hedint_add(verbose, d, t, store.pos_heading * 0.01, error) != QZ_SUCCESS)
    return QZ_FAILURE;
  nav.speed = store.pos_speed;
  return QZ_SUCCESS;
}

int ping_position(int verbose, qz_io_descriptor *d, WorkArea &w, double t, double heading, double *lon, double *lat,
                  double *speed, int *error) {
  Navigation &nav = w.nav;
  if (!nav.looked_ahead && d->qzfp != nullptr) {
    const off_t here = ftello(d->qzfp);
    if (here >= 0 && !look_ahead(verbose, d, nav, here, error)) return QZ_FAILURE;
  }
  nav.looked_ahead = true;

  const bool speed_given = nav.speed != 0 && nav.speed != 0xFFFF;
  double v = speed_given ? nav.speed * 0.036 : 0.0;  // km/h
  if (nav.nfirst > 0 && t < nav.first[0].t) {
    // Before the first fix: back along the track of the first two fixes,
    // else along the first fix's course at its speed over ground.
    const NavFix &f0 = nav.first[0];
    *lon = f0.lon;
    *lat = f0.lat;
    if (nav.nfirst == 2) {
      const NavFix &f1 = nav.first[1];
      const double k = (t - f0.t) / (f1.t - f0.t);
      *lon = f0.lon + (f1.lon - f0.lon) * k;
      *lat = f0.lat + (f1.lat - f0.lat) * k;
      if (!speed_given) {
        double mtodeglon = 0.0, mtodeglat = 0.0;
        qz_coor_scale(verbose, f0.lat, &mtodeglon, &mtodeglat);
        const double dx = (f1.lon - f0.lon) / mtodeglon, dy = (f1.lat - f0.lat) / mtodeglat;
        v = std::sqrt(dx * dx + dy * dy) / (f1.t - f0.t) * 3.6;
      }
    } else if (f0.speed != 0xFFFF && f0.course != 0xFFFF) {
      double mtodeglon = 0.0, mtodeglat = 0.0;
      qz_coor_scale(verbose, f0.lat, &mtodeglon, &mtodeglat);
      const double dist = (t - f0.t) * f0.speed * 0.01;  // metres, negative
      const double c = f0.course * 0.01 * kDegToRad;
      *lon = f0.lon + std::sin(c) * dist * mtodeglon;
      *lat = f0.lat + std::cos(c) * dist * mtodeglat;
      v = f0.speed * 0.036;
    }
    *speed = v;
    return QZ_SUCCESS;
  }
  int e = QZ_ERROR_NONE;
  qz_navint_interp(verbose, d, t, heading, v, lon, lat, speed, &e);
  return QZ_SUCCESS;
}

}  // namespace qz::em710
