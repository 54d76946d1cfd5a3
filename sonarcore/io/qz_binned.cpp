// Binned reading: qz_get and qz_read average `pings` consecutive survey
// pings into one bin (mean time and position, circular mean heading,
// per-beam mean of good soundings, per-pixel mean of non-zero samples).
// The two differ only in how beam and pixel positions come back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "geo/coor_scale_internal.hpp"
#include "io/qz_trace.hpp"
#include "io/qz_access_internal.hpp"
#include "io/qz_arrays_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::access;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kNoPixel = -1000000000.0;

enum class Positions { Distances, Geographic };

// The caller's output arguments of one call.
struct Out {
  int *kind;
  int *pings;
  int *time_i;
  double *time_d, *navlon, *navlat, *speed, *heading, *distance, *altitude, *sonardepth;
  int *nbath, *namp, *nss;
  char *beamflag;
  double *bath, *amp, *beam1, *beam2, *ss, *pixel1, *pixel2;
  char *comment;
  int *error;
};

int clamp_count(int n, int limit) {
  return std::clamp(n, 0, std::max(limit, 0));
}

bool is_nonfatal_test(int e) {
  return e <= QZ_ERROR_TIME_GAP && e >= QZ_ERROR_SPEED_TOO_SMALL;
}

// Entries of one group of the caller's output arrays that the last call left
// holding the empty value (null flag, 0, or the missing-pixel value of
// qz_read). A bin wider than the next leaves nothing to rewrite past the next
// one's pings but what it filled itself: a format of 8,192 pixels whose pings
// hold a few hundred would otherwise write all 8,192 for every ping. Entries
// are known empty only while the caller passes the same arrays to the same
// kind of read; a caller that writes into its arrays past the counts it was
// given gets no fresh empty values there.
struct Tail {
  std::array<const void *, 4> arrays{};
  int mode = -1;
  int from = 0;
  int to = 0;

  // Gives the entries [first, last) of `a` the empty value through
  // write(from, to), skipping those that hold it already.
  template <typename Write>
  void empty(std::initializer_list<const void *> a, int m, int first, int last, Write write) {
    std::array<const void *, 4> now{};
    std::copy(a.begin(), a.end(), now.begin());
    const bool known = now == arrays && m == mode && from < to;
    if (first < last) {
      if (!known) {
        write(first, last);
      } else {
        if (first < from) write(first, std::min(last, from));
        if (last > to) write(std::max(first, to), last);
      }
    }
    arrays = now;
    mode = m;
    from = first;
    to = std::max(first, last);
  }
};

struct Written {
  Tail beams, amps, pixels;
};

class Binner {
 public:
  Binner(int verbose, void *sonarcore_ptr, Positions mode, Out o, Written *written)
      : verbose_(verbose),
        ptr_(sonarcore_ptr),
        d_(descriptor(sonarcore_ptr)),
        mode_(mode),
        o_(o),
        written_(written) {}

  int run() {
    start_bin();
    int status = QZ_SUCCESS;
    for (bool done = false; !done;) status = step(done);
    status = finish(status);
    clear_bin();
    return status;
  }

 private:
  // The bin's sums and counts are zero between calls (made so, and cleared
  // after each bin as far as its pings filled them), so a bin starts with
  // its scalars only. Bin flags are written whenever a count is, and need
  // no clearing.
  void start_bin() {
    d_->pings_read = 0;
    d_->pings_binned = 0;
    d_->binned_time_d = d_->binned_lon = d_->binned_lat = d_->binned_speed = d_->binned_heading = 0.0;
  }

  void clear_bin() {
    // A growth that failed in this call released the arrays.
    const auto clear = [](auto *a, int n) {
      if (a != nullptr) std::fill(a, a + n, 0);
    };
    clear(d_->bath, filled_beams_);
    clear(d_->bath_acrosstrack, filled_beams_);
    clear(d_->bath_alongtrack, filled_beams_);
    clear(d_->bath_num, filled_beams_);
    clear(d_->amp, filled_amps_);
    clear(d_->amp_num, filled_amps_);
    clear(d_->ss, filled_pixels_);
    clear(d_->ss_acrosstrack, filled_pixels_);
    clear(d_->ss_alongtrack, filled_pixels_);
    clear(d_->ss_num, filled_pixels_);
  }

  void log(int error) {
    if (error < 0) qz_notice_log_error(verbose_, ptr_, error);
  }

  // Reads the next record into the own store and the new_* fields. Returns
  // the status; `taken` tells whether a survey ping was taken.
  int read_record(bool &taken) {
    int *error = o_.error;
    int rkind = 0;
    int status = qz_read_ping(verbose_, ptr_, d_->own_store, &rkind, error);
    log(*error);
    // A ping that grew a group of arrays not made yet (none of its size had
    // come before) has them made now, before anything is extracted into them.
    if (status == QZ_SUCCESS && !qz::make_ping_arrays(verbose_, d_, error)) {
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    }
    if (status == QZ_SUCCESS) {
      if (d_->new_kind == QZ_DATA_DATA)
        follow_grown_arrays(verbose_, ptr_,
                            {(void **)&o_.beamflag, (void **)&o_.bath, (void **)&o_.beam1, (void **)&o_.beam2},
                            (void **)&o_.amp, {(void **)&o_.ss, (void **)&o_.pixel1, (void **)&o_.pixel2});
      if (d_->new_kind == QZ_DATA_DATA || d_->new_kind == QZ_DATA_COMMENT) {
        d_->new_comment[0] = '\0';
        status = qz_extract(verbose_, ptr_, d_->own_store, &d_->new_kind, d_->new_time_i, &d_->new_time_d, &d_->new_lon,
                            &d_->new_lat, &d_->new_speed, &d_->new_heading, &d_->new_beams_bath, &d_->new_beams_amp,
                            &d_->new_pixels_ss, d_->new_beamflag, d_->new_bath, d_->new_amp, d_->new_bath_acrosstrack,
                            d_->new_bath_alongtrack, d_->new_ss, d_->new_ss_acrosstrack, d_->new_ss_alongtrack,
                            d_->new_comment, error);
        d_->new_comment[QZ_COMMENT_MAXLINE - 1] = '\0';
      }
      if (status == QZ_SUCCESS && d_->new_kind == QZ_DATA_DATA) {
        int akind = 0;
        status = qz_extract_altitude(verbose_, ptr_, d_->own_store, &akind, o_.sonardepth, o_.altitude, error);
      }
    }
    if (status != QZ_SUCCESS) {
      d_->new_error = *error;
      return status;
    }
    d_->need_new_ping = 0;
    d_->new_error = QZ_ERROR_NONE;
    if (d_->new_kind == QZ_DATA_DATA) {
      d_->ping_count++;
      taken = true;
      return QZ_SUCCESS;
    }
    if (d_->new_kind == QZ_DATA_COMMENT) {
      d_->comment_count++;
      *error = QZ_ERROR_COMMENT;
    } else if (d_->new_kind == QZ_DATA_SUBBOTTOM_MCS || d_->new_kind == QZ_DATA_SUBBOTTOM_CNTRBEAM ||
               d_->new_kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
      *error = QZ_ERROR_SUBBOTTOM;
    } else {
      *error = QZ_ERROR_OTHER;
    }
    d_->new_error = *error;
    log(*error);
    return QZ_FAILURE;
  }

  void bin_ping() {
    d_->pings_binned++;
    d_->binned_time_d += d_->new_time_d;
    // Within half a turn of the bin's mean so far, so that a bin across the
    // date line (or 0 in 0 to 360) averages there and not half a world away.
    double lon = d_->new_lon;
    if (d_->pings_binned > 1) {
      const double apart = lon - d_->binned_lon / (d_->pings_binned - 1);
      lon -= apart - qz::geo::short_way(apart);
    }
    d_->binned_lon += lon;
    d_->binned_lat += d_->new_lat;
    d_->binned_speed += d_->new_speed;
    d_->binned_heading += d_->new_heading;
    heading_x_ += std::sin(d_->new_heading * kDegToRad);
    heading_y_ += std::cos(d_->new_heading * kDegToRad);
    if (d_->pings_binned == 1) std::memcpy(first_time_i_, d_->new_time_i, sizeof(first_time_i_));

    // Counts from the store are bounded by the arrays they were read into.
    const int nb = clamp_count(d_->new_beams_bath, std::min(d_->beams_bath_max, d_->beams_bath_alloc));
    const int na = clamp_count(d_->new_beams_amp, std::min(d_->beams_amp_max, d_->beams_amp_alloc));
    const int ns = clamp_count(d_->new_pixels_ss, std::min(d_->pixels_ss_max, d_->pixels_ss_alloc));
    filled_beams_ = std::max(filled_beams_, nb);
    filled_amps_ = std::max(filled_amps_, na);
    filled_pixels_ = std::max(filled_pixels_, ns);
    const bool copy = d_->pings == 1;
    for (int i = 0; i < nb; i++) {
      const bool good = qz_beam_ok(d_->new_beamflag[i]);
      if (copy) {
        d_->beamflag[i] = d_->new_beamflag[i];
        d_->bath[i] = d_->new_bath[i];
        d_->bath_acrosstrack[i] = d_->new_bath_acrosstrack[i];
        d_->bath_alongtrack[i] = d_->new_bath_alongtrack[i];
        d_->bath_num[i] = 1;
      } else if (good) {
        d_->beamflag[i] = static_cast<char>(QZ_FLAG_NONE);
        d_->bath[i] += d_->new_bath[i];
        d_->bath_acrosstrack[i] += d_->new_bath_acrosstrack[i];
        d_->bath_alongtrack[i] += d_->new_bath_alongtrack[i];
        d_->bath_num[i]++;
      }
    }
    for (int i = 0; i < na; i++) {
      if (copy) {
        d_->amp[i] = d_->new_amp[i];
        d_->amp_num[i] = 1;
      } else if (i < nb && qz_beam_ok(d_->new_beamflag[i])) {
        d_->amp[i] += d_->new_amp[i];
        d_->amp_num[i]++;
      }
    }
    for (int i = 0; i < ns; i++) {
      if (copy) {
        d_->ss[i] = d_->new_ss[i];
        d_->ss_acrosstrack[i] = d_->new_ss_acrosstrack[i];
        d_->ss_alongtrack[i] = d_->new_ss_alongtrack[i];
        d_->ss_num[i] = 1;
      } else if (d_->new_ss[i] != 0.0) {
        d_->ss[i] += d_->new_ss[i];
        d_->ss_acrosstrack[i] += d_->new_ss_acrosstrack[i];
        d_->ss_alongtrack[i] += d_->new_ss_alongtrack[i];
        d_->ss_num[i]++;
      }
    }
  }

  // One record: take it, test it, bin it, decide whether the bin is done.
  int step(bool &done) {
    int *error = o_.error;
    *error = QZ_ERROR_NONE;
    int status = QZ_SUCCESS;
    bool taken = false;
    bool retest = false;
    if (d_->need_new_ping) {
      status = read_record(taken);
    } else {
      *error = d_->new_error;
      if (*error != QZ_ERROR_NONE) {
        status = QZ_FAILURE;
      } else if (d_->new_kind == QZ_DATA_DATA) {
        taken = retest = true;
      } else {
        d_->need_new_ping = 1;  // nothing to give back from this record: read on
        return QZ_SUCCESS;
      }
    }

    if (taken) {
      d_->pings_read++;
      if (d_->ping_count == 1) {
        d_->old_time_d = d_->new_time_d;
        d_->old_lon = d_->new_lon;
        d_->old_lat = d_->new_lat;
      }
      int test = bounds_or_window_error(d_, d_->new_lon, d_->new_lat, d_->new_time_d);
      if (test == QZ_ERROR_NONE && time_valid(d_->new_time_d) && d_->ping_count > 1 &&
          d_->new_time_d - d_->last_time_d > d_->timegap * 60.0)
        test = QZ_ERROR_TIME_GAP;
      if (test != QZ_ERROR_NONE) {
        *error = test;
        status = QZ_FAILURE;
        if (!retest) log(test);  // a held ping was counted when it was first tested
      }
    }

    const bool binned = taken && (status == QZ_SUCCESS || (is_nonfatal_test(*error) && d_->pings_read == 1));
    if (binned) bin_ping();

    if (status == QZ_SUCCESS && taken) {
      d_->need_new_ping = 1;
      d_->last_time_d = d_->new_time_d;
      done = d_->pings_binned >= d_->pings_avg;
    } else if (taken && *error == QZ_ERROR_TIME_GAP && d_->pings_read == 1 && d_->pings_avg > 1) {
      // The gap lies before this bin: report it with the bin.
      d_->saved_error = QZ_ERROR_TIME_GAP;
      *error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
      d_->need_new_ping = 1;
      d_->last_time_d = d_->new_time_d;
    } else if ((*error == QZ_ERROR_UNINTELLIGIBLE || *error == QZ_ERROR_OTHER) && d_->pings_binned < d_->pings_avg) {
      *error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
      d_->need_new_ping = 1;
    } else if (*error == QZ_ERROR_NONE) {
      // nothing taken and nothing wrong: go on
    } else if (d_->pings_binned > 0 && !binned) {
      // This record ends a bin that already holds pings: return the bin and
      // keep the record for the next call.
      done = true;
      d_->need_new_ping = 0;
      if (taken) d_->new_error = QZ_ERROR_NONE;
      *error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
    } else {
      done = true;
      d_->need_new_ping = 1;
      if (taken && (*error == QZ_ERROR_OUT_BOUNDS || *error == QZ_ERROR_TIME_GAP)) d_->last_time_d = d_->new_time_d;
    }
    return status;
  }

  int finish(int status) {
    int *error = o_.error;
    const int n = d_->pings_binned;
    *o_.pings = n;
    *o_.kind = n > 0 ? QZ_DATA_DATA : (*error == QZ_ERROR_COMMENT ? QZ_DATA_COMMENT : d_->new_kind);

    const bool values = *error <= 0 && *error >= QZ_ERROR_SPEED_TOO_SMALL;
    if (values && n == 0) {
      *error = QZ_ERROR_NO_PINGS_BINNED;
      status = QZ_FAILURE;
    } else if (values) {
      output_bin(n, status);
    }
    if (*error == QZ_ERROR_COMMENT && o_.comment != nullptr)
      std::memcpy(o_.comment, d_->new_comment, std::strlen(d_->new_comment) + 1);
    if (*error <= 0 && *error >= QZ_ERROR_SPEED_TOO_SMALL) {
      d_->old_time_d = *o_.time_d;
      d_->old_lon = *o_.navlon;
      d_->old_lat = *o_.navlat;
    }
    if (*error == QZ_ERROR_NONE && d_->saved_error != QZ_ERROR_NONE) {
      *error = d_->saved_error;
      status = QZ_FAILURE;
      d_->saved_error = QZ_ERROR_NONE;
    }
    return status;
  }

  void output_bin(int n, int &status) {
    int *error = o_.error;
    const double dn = static_cast<double>(n);
    *o_.time_d = d_->binned_time_d / dn;
    if (n == 1)
      std::memcpy(o_.time_i, first_time_i_, sizeof(first_time_i_));
    else
      qz_get_date(verbose_, *o_.time_d, o_.time_i);
    *o_.navlon = d_->binned_lon / dn;
    qz::geo::apply_lonflip(d_->lonflip, o_.navlon);
    *o_.navlat = d_->binned_lat / dn;

    const double x = heading_x_ / dn, y = heading_y_ / dn;
    const double r = std::sqrt(x * x + y * y);
    *o_.heading = r > 0.0 ? std::atan2(x / r, y / r) * kRadToDeg : d_->binned_heading / dn;
    if (*o_.heading < 0.0) *o_.heading += 360.0;

    double mtodeglon = 0.0, mtodeglat = 0.0;
    qz_coor_scale(verbose_, *o_.navlat, &mtodeglon, &mtodeglat);
    *o_.distance = distance_km(verbose_, *o_.navlon, *o_.navlat, d_->old_time_d, d_->old_lon, d_->old_lat);
    if (d_->binned_speed > 0.0)
      *o_.speed = d_->binned_speed / dn;
    else if (d_->old_time_d > 0.0 && *o_.time_d - d_->old_time_d > 0.0)
      *o_.speed = *o_.distance / ((*o_.time_d - d_->old_time_d) * 0.000277778);
    else
      *o_.speed = 0.0;

    if ((*error == QZ_ERROR_NONE || *error == QZ_ERROR_TIME_GAP) && d_->ping_count > 1 && time_valid(*o_.time_d) &&
        *o_.speed < d_->speedmin) {
      *error = QZ_ERROR_SPEED_TOO_SMALL;
      status = QZ_FAILURE;
      log(*error);
    }

    const double s = r > 0.0 ? x / r : std::sin(*o_.heading * kDegToRad);
    const double c = r > 0.0 ? y / r : std::cos(*o_.heading * kDegToRad);
    const bool geographic = mode_ == Positions::Geographic;
    // Beams and pixels just past 180 (or 0 in 0 to 360) are taken a turn
    // over, into the convention the navigation is given in.
    const double lon_west = qz::geo::lonflip_west(d_->lonflip);
    const auto place = [&](double across, double along, double *lon, double *lat) {
      if (geographic) {
        *lon = qz::geo::in_lon_range(lon_west, *o_.navlon + mtodeglon * (c * across + s * along));
        *lat = *o_.navlat + mtodeglat * (c * along - s * across);
      } else {
        *lon = across;
        *lat = along;
      }
    };

    // Only as many entries as the caller's arrays are known to hold.
    CallerArrays caller(d_);
    const int cb = std::min({caller.capacity(o_.beamflag, Group::Beams), caller.capacity(o_.bath, Group::Beams),
                             caller.capacity(o_.beam1, Group::Beams), caller.capacity(o_.beam2, Group::Beams),
                             std::min(d_->beams_bath_max, d_->beams_bath_alloc)});
    const int ca =
        std::min(caller.capacity(o_.amp, Group::Amplitudes), std::min(d_->beams_amp_max, d_->beams_amp_alloc));
    const int cs =
        std::min({caller.capacity(o_.ss, Group::Pixels), caller.capacity(o_.pixel1, Group::Pixels),
                  caller.capacity(o_.pixel2, Group::Pixels), std::min(d_->pixels_ss_max, d_->pixels_ss_alloc)});

    // Past what this bin's pings filled every count is 0: those entries get
    // the empty value, which most of them still hold from the last call.
    Written &written = *written_;
    const int mode = geographic ? 1 : 0;
    const int fb = std::min(cb, filled_beams_);
    *o_.nbath = 0;
    for (int i = 0; i < fb; i++) {
      const int k = d_->bath_num[i];
      if (k == 0) {
        o_.beamflag[i] = static_cast<char>(QZ_FLAG_NULL);
        o_.bath[i] = o_.beam1[i] = o_.beam2[i] = 0.0;
        continue;
      }
      d_->bath_acrosstrack[i] /= k;
      d_->bath_alongtrack[i] /= k;
      o_.beamflag[i] = d_->beamflag[i];
      o_.bath[i] = d_->bath[i] / k;
      place(d_->bath_acrosstrack[i], d_->bath_alongtrack[i], &o_.beam1[i], &o_.beam2[i]);
      *o_.nbath = i + 1;
    }
    written.beams.empty({o_.beamflag, o_.bath, o_.beam1, o_.beam2}, mode, fb, cb, [&](int from, int to) {
      std::fill(o_.beamflag + from, o_.beamflag + to, static_cast<char>(QZ_FLAG_NULL));
      for (double *a : {o_.bath, o_.beam1, o_.beam2}) std::fill(a + from, a + to, 0.0);
    });
    const int fa = std::min(ca, filled_amps_);
    *o_.namp = 0;
    for (int i = 0; i < fa; i++) {
      const int k = d_->amp_num[i];
      o_.amp[i] = k > 0 ? d_->amp[i] / k : 0.0;
      if (k > 0) *o_.namp = i + 1;
    }
    written.amps.empty({o_.amp}, mode, fa, ca, [&](int from, int to) { std::fill(o_.amp + from, o_.amp + to, 0.0); });
    const double no_pixel = geographic ? kNoPixel : 0.0;
    const int fs = std::min(cs, filled_pixels_);
    *o_.nss = 0;
    for (int i = 0; i < fs; i++) {
      const int k = d_->ss_num[i];
      if (k == 0) {
        o_.ss[i] = no_pixel;
        o_.pixel1[i] = o_.pixel2[i] = 0.0;
        continue;
      }
      d_->ss_acrosstrack[i] /= k;
      d_->ss_alongtrack[i] /= k;
      o_.ss[i] = d_->ss[i] / k;
      place(d_->ss_acrosstrack[i], d_->ss_alongtrack[i], &o_.pixel1[i], &o_.pixel2[i]);
      *o_.nss = i + 1;
    }
    written.pixels.empty({o_.ss, o_.pixel1, o_.pixel2}, mode, fs, cs, [&](int from, int to) {
      std::fill(o_.ss + from, o_.ss + to, no_pixel);
      for (double *a : {o_.pixel1, o_.pixel2}) std::fill(a + from, a + to, 0.0);
    });
    if (d_->variable_beams == 0) {
      *o_.nbath = cb;
      *o_.namp = ca;
      *o_.nss = cs;
    }
  }

  int verbose_;
  void *ptr_;
  qz_io_descriptor *d_;
  Positions mode_;
  Out o_;
  Written *written_;
  double heading_x_ = 0.0;
  double heading_y_ = 0.0;
  // Entries of the bin's sums and counts this call's pings wrote.
  int filled_beams_ = 0;
  int filled_amps_ = 0;
  int filled_pixels_ = 0;
  int first_time_i_[7] = {0, 0, 0, 0, 0, 0, 0};
};

bool make_written(int verbose, qz_io_descriptor *d, int *error) {
  if (d->binned_written != nullptr) return true;
  if (qz_mallocd(verbose, "qz_binned", __LINE__, sizeof(Written), &d->binned_written, error) != QZ_SUCCESS)
    return false;
  new (d->binned_written) Written{};
  return true;
}

int binned_read(const char *name, int verbose, void *sonarcore_ptr, Positions mode, const Out &o) {
  qz::trace::called(verbose, name);
  qz_io_descriptor *d = descriptor(sonarcore_ptr);
  int status = QZ_FAILURE;
  *o.error = QZ_ERROR_NONE;
  if (d == nullptr) {
    *o.error = QZ_ERROR_BAD_DESCRIPTOR;
    *o.kind = QZ_DATA_NONE;
  } else if (!ping_arrays_ready(d) || !qz::make_ping_arrays(verbose, d, o.error) || !make_written(verbose, d, o.error)) {
    // A failed growth released the bin's arrays, or they could not be made:
    // nothing may be read into them.
    *o.error = QZ_ERROR_NO_MEMORY;
    *o.kind = QZ_DATA_NONE;
  } else {
    status = Binner(verbose, sonarcore_ptr, mode, o, static_cast<Written *>(d->binned_written)).run();
  }
  qz::trace::completed(verbose, name);
  qz::trace::result(verbose, status, o.error);
  return status;
}

}  // namespace

extern "C" {

int qz_get(int verbose, void *sonarcore_ptr, int *kind, int *pings, int time_i[7], double *time_d, double *navlon,
           double *navlat, double *speed, double *heading, double *distance, double *altitude, double *sonardepth,
           int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
           double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
           int *error) try {
  return binned_read(
      "qz_get", verbose, sonarcore_ptr, Positions::Distances,
      Out{kind,     pings,           time_i,         time_d, navlon,        navlat,       speed,    heading,
          distance, altitude,        sonardepth,     nbath,  namp,          nss,          beamflag, bath,
          amp,      bathacrosstrack, bathalongtrack, ss,     ssacrosstrack, ssalongtrack, comment,  error});
}
QZ_ENTRY_CATCH(error)

int qz_read(int verbose, void *sonarcore_ptr, int *kind, int *pings, int time_i[7], double *time_d, double *navlon,
            double *navlat, double *speed, double *heading, double *distance, double *altitude, double *sonardepth,
            int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp, double *beamlon,
            double *beamlat, double *ss, double *pixellon, double *pixellat, char *comment, int *error) try {
  return binned_read(
      "qz_read", verbose, sonarcore_ptr, Positions::Geographic,
      Out{kind, pings, time_i,   time_d, navlon, navlat,  speed,   heading, distance, altitude, sonardepth, nbath,
          namp, nss,   beamflag, bath,   amp,    beamlon, beamlat, ss,      pixellon, pixellat, comment,    error});
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
