// Record access of the Jstar store for sidescan pings (kinds 1 and 38) and
// subbottom traces (kind 37): time, navigation, the one depth and binned
// sidescan pixels out and back in, navigation, altitude, travel times and
// bottom detects.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/formats/jsf/jsf_codec.hpp"
#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_thread_scratch.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::round_to;
using qz::trunc_to;

constexpr double kNullValue = -1000000000.0;
constexpr double kCoordinateScale = 600000.0;       // 1/600000 degree
constexpr double kAttitudeScale = 0.0054931640625;  // 180/32768 degree
constexpr double kSlantPerNanosecond = 7.5e-7;      // metres of slant range per ns (1500 m/s, two-way)
constexpr int kPixelsMax = QZSYS_JSTAR_PIXELS_MAX;

bool is_sidescan(int kind) {
  return kind == QZ_DATA_DATA || kind == QZ_DATA_SIDESCAN2;
}

// The channel that stands for the record: port for a ping, subbottom for
// a trace, none for any other kind.
qzsys_jstar_channel *main_channel(qzsys_jstar &s) {
  if (is_sidescan(s.kind)) return &s.sidescan_port;
  if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) return &s.subbottom;
  return nullptr;
}

double heading_degrees(const qzsys_jstar_channel &c) {
  double h = c.heading / 100.0;
  if (h > 360.0) h -= 360.0;
  if (h < 0.0) h += 360.0;
  return h;
}

// Sensor depth: the recorded depth, else the start of the recorded window.
double draft(const qzsys_jstar_channel &c) {
  if (c.sonarDepth > 0) return c.sonarDepth / 1000.0;
  return c.sampleInterval * static_cast<double>(c.startDepth) * kSlantPerNanosecond;
}

void one_beam(const qzsys_jstar_channel &c, char *beamflag, double *bath) {
  const int32_t d = c.sonarDepth;
  if (d > 0) {
    bath[0] = d / 1000.0;
    beamflag[0] = QZ_FLAG_NONE;
  } else if (d < 0) {
    bath[0] = -static_cast<double>(d) / 1000.0;
    beamflag[0] = qz_beam_set_flag_manual(0);
  } else {
    bath[0] = 0.0;
    beamflag[0] = QZ_FLAG_NULL;
  }
}

void time_and_place(int verbose, const qzsys_jstar_channel &c, int time_i[7], double *time_d, double *lon, double *lat,
                    double *speed, double *heading) {
  qz::jstar::ping_time(verbose, c, time_i, time_d);
  *lon = c.coordX / kCoordinateScale;
  *lat = c.coordY / kCoordinateScale;
  *heading = heading_degrees(c);
  *speed = 0.0;
}

// Across-track distances: one square root per offset k from the centre,
// for both sides. Returns the largest offset without a distance (below a
// negative altitude the pixels nearest the centre have none), else 0.
int pixel_distances(int nss, int h, double t, double u, double *across) {
  std::array<double, kPixelsMax / 2 + 1> d;
  int no_range_reach = 0;
  for (int k = 0; k <= h; ++k) {
    const double x = k * t + u;
    const double r2 = x * x - u * u;
    if (r2 < 0.0) no_range_reach = k;
    d[k] = r2 > 0.0 ? r2 : 0.0;
  }
  // The square roots of a ping are most of its extraction time: two at a
  // time where the processor offers it (the values are never negative).
  int k = 0;
#if defined(__SSE2__)
  for (; k + 1 <= h; k += 2) _mm_storeu_pd(&d[k], _mm_sqrt_pd(_mm_loadu_pd(&d[k])));
#endif
  for (; k <= h; ++k) d[k] = std::sqrt(d[k]);
  const int starboard_reach = std::min(h, nss - 1 - h);
  for (k = 0; k <= starboard_reach; ++k) across[h + k] = d[k];
  for (k = 1; k <= h; ++k) across[h - k] = -d[k];
  return no_range_reach;
}

// Bins the port and starboard samples into nss pixels across the track.
// Both sides use the port's sample interval and altitude. A pixel is the
// mean of its samples, or the null value when that is not above 0.
void bin_pixels(const qzsys_jstar &s, int nss, double *ss, double *across, double *along) {
  const qzsys_jstar_channel &port = s.sidescan_port;
  const qzsys_jstar_channel &stbd = s.sidescan_starboard;
  for (int i = nss; i < kPixelsMax; ++i) ss[i] = kNullValue;
  if (nss <= 0) return;
  const double o = port.sampleInterval * kSlantPerNanosecond;
  const int n = port.samples + stbd.samples;
  const double t = n > nss ? n * o / nss : o;
  const double u = port.sonarAltitude / 1000.0;
  const int h = nss / 2;
  std::fill_n(along, nss, 0.0);
  const int no_range_reach = pixel_distances(nss, h, t, u, across);

  // The first sample at or beyond the bottom, per side, and how many pixels
  // each side reaches from the centre (the centre included).
  const double a = o > 0.0 ? u / o : 0.0;
  const int first = a > 0.0 ? static_cast<int>(std::min(std::floor(a), 65536.0)) : 0;
  const qzsys_jstar_channel *sides[2] = {&port, &stbd};
  const int room[2] = {h + 1, nss - h};
  const int direction[2] = {-1, 1};

  if (o > 0.0 && n <= nss) {
    // One pixel per sample, (j - a0) o / t being j - a0: no pixel but the
    // centre gets two samples, so no counts are needed.
    std::fill_n(ss, nss, kNullValue);
    double centre_sum = 0.0;
    int centre_count = 0;
    for (int side = 0; side < 2; ++side) {
      const qzsys_jstar_channel &c = *sides[side];
      if (c.trace_data == nullptr || first >= c.samples) continue;
      const double scale = 1.0 / qz::jstar::sample_scale(c.weightingFactor);
      const int last = std::min<int>(c.samples, first + room[side]);
      centre_sum += c.trace_data[first] * scale;
      ++centre_count;
      double *out = ss + h;
      const int step = direction[side];
      for (int j = first + 1, k = 1; j < last; ++j, ++k) {
        const double v = c.trace_data[j] * scale;
        out[step * k] = v > 0.0 ? v : kNullValue;
      }
    }
    if (centre_count > 0 && centre_sum > 0.0) ss[h] = centre_sum / centre_count;
  } else {
    std::fill_n(ss, nss, 0.0);
    std::array<uint16_t, kPixelsMax> count;
    std::fill_n(count.data(), nss, uint16_t{0});
    for (int side = 0; o > 0.0 && side < 2; ++side) {
      const qzsys_jstar_channel &c = *sides[side];
      if (c.trace_data == nullptr) continue;
      const double scale = 1.0 / qz::jstar::sample_scale(c.weightingFactor);
      for (int j = first; j < c.samples; ++j) {
        // (j - a0) o / t in integers, nss / n: floating point would misplace
        // samples that fall exactly on a pixel edge.
        const int step = static_cast<int>(static_cast<long>(j - first) * nss / n);
        if (step >= room[side]) break;
        const int pixel = h + direction[side] * step;
        ss[pixel] += c.trace_data[j] * scale;
        ++count[pixel];
      }
    }
    for (int i = 0; i < nss; ++i) ss[i] = ss[i] > 0.0 && count[i] > 0 ? ss[i] / count[i] : kNullValue;
  }
  for (int k = 1; k <= no_range_reach; ++k) {
    if (h + k < nss) ss[h + k] = kNullValue;
    ss[h - k] = kNullValue;
  }
}

// Whether the pixels and distances are those the store's traces extract to,
// as for a ping read and written back with its sidescan untouched.
bool traces_give(const qzsys_jstar &s, int nss, const double *ss, const double *across) {
  if (nss <= 0 || nss != std::min(kPixelsMax, s.sidescan_port.samples + s.sidescan_starboard.samples)) return false;
  struct Pixels {
    double ss[kPixelsMax], across[kPixelsMax], along[kPixelsMax];
  };
  Pixels &p = qz::thread_scratch<Pixels>();
  bin_pixels(s, nss, p.ss, p.across, p.along);
  return std::equal(ss, ss + nss, p.ss) && std::equal(across, across + nss, p.across);
}

void set_position(qzsys_jstar_channel &c, double lon, double lat) {
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  c.coordX = round_to<int32_t>(lon * kCoordinateScale);
  c.coordY = round_to<int32_t>(lat * kCoordinateScale);
}

void set_heading(qzsys_jstar_channel &c, double heading) {
  if (heading > 180.0) heading -= 360.0;
  if (heading < -180.0) heading += 360.0;
  c.heading = round_to<int16_t>(heading * 100.0);
}

void set_time_place(int verbose, qzsys_jstar_channel &c, const int time_i[7], double lon, double lat, double heading) {
  qz::jstar::set_channel_time(verbose, c, time_i);
  set_position(c, lon, lat);
  set_heading(c, heading);
}

// The subsystem of a ping: the one its two traces share, or the one the
// format gives the kind.
void choose_subsystem(const qz_io_descriptor *d, qzsys_jstar &s, int kind) {
  const uint8_t p = s.sidescan_port.header.subsystem;
  if (p == s.sidescan_starboard.header.subsystem && (p == qz::jsf::kSidescanLow || p == qz::jsf::kSidescanHigh)) {
    s.subsystem = p;
    return;
  }
  const bool low_is_survey = d == nullptr || d->format != QZF_EDGJSTR2;
  const bool low = (kind == QZ_DATA_DATA) == low_is_survey;
  s.subsystem = low ? qz::jsf::kSidescanLow : qz::jsf::kSidescanHigh;
  s.sidescan_port.header.subsystem = s.subsystem;
  s.sidescan_starboard.header.subsystem = s.subsystem;
}

// Puts pixels back as samples: the water column first, then the pixels
// outward from the centre. The centre pixel starts both sides, so that
// extracting again bins every pixel where it came from.
int insert_pixels(int verbose, qzsys_jstar &s, int nss, const double *ss, const double *across, int *error) {
  qzsys_jstar_channel &port = s.sidescan_port;
  qzsys_jstar_channel &stbd = s.sidescan_starboard;
  const double e = port.sonarAltitude / 1000.0;
  const int m = nss / 2;
  int d = m;
  double w = 0.0;
  for (int i = 0; i < nss; ++i)
    if (std::fabs(across[i]) > std::fabs(w)) {
      d = i;
      w = across[i];
    }
  if (e < 0.0 || d == m) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  const double r = std::sqrt(w * w + e * e);
  const double q = (r - e) / std::abs(d - m);
  const double k0_real = std::floor(e / q);
  // The sample counts must fit the 16-bit field.
  if (!(q > 0.0) || !(k0_real + nss <= 65535.0)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  const int k0 = static_cast<int>(k0_real);
  const int port_samples = k0 + m;
  const int stbd_samples = k0 + nss - m;
  int grow_error = QZ_ERROR_NONE;
  const bool port_ok = qz::jstar::grow_trace(verbose, port, 4u * static_cast<unsigned>(port_samples), &grow_error);
  const bool stbd_ok = qz::jstar::grow_trace(verbose, stbd, 4u * static_cast<unsigned>(stbd_samples), &grow_error);
  if (!port_ok || !stbd_ok) {
    *error = grow_error;
    return QZ_FAILURE;
  }
  double vmax = 0.0;
  for (int i = 0; i < nss; ++i)
    if (ss[i] > vmax) vmax = ss[i];
  for (qzsys_jstar_channel *c : {&port, &stbd}) {
    c->dataFormat = 0;
    c->sampleInterval = trunc_to<uint32_t>(q * 1e9 / 750.0);
    c->startDepth = trunc_to<int32_t>(c->sonarDepth / 1000.0 / q);
    if (vmax > 0.0) c->weightingFactor = trunc_to<int16_t>(std::log(65535.0 / vmax) / 0.69314718056);
  }
  port.samples = static_cast<uint16_t>(port_samples);
  stbd.samples = static_cast<uint16_t>(stbd_samples);
  std::memset(port.trace_data, 0, 2u * static_cast<unsigned>(port_samples));
  std::memset(stbd.trace_data, 0, 2u * static_cast<unsigned>(stbd_samples));
  const double gp = qz::jstar::sample_scale(port.weightingFactor);
  const double gs = qz::jstar::sample_scale(stbd.weightingFactor);
  // Negative pixels (the null value among them) are stored as 0.
  for (int k = 1; k <= m; ++k) port.trace_data[k0 + m - k] = trunc_to<uint16_t>(ss[k] * gp);
  for (int k = m; k < nss; ++k) stbd.trace_data[k0 + k - m] = trunc_to<uint16_t>(ss[k] * gs);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzsys_jstar_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                        char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                        double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)amp;
  (void)bathacrosstrack;
  (void)bathalongtrack;
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  if (is_sidescan(s.kind)) {
    const qzsys_jstar_channel &port = s.sidescan_port;
    time_and_place(verbose, port, time_i, time_d, navlon, navlat, speed, heading);
    if (d != nullptr) {
      d->beamwidth_ltrack = 1.5;
      d->beamwidth_xtrack = 0.1;
    }
    *nbath = 1;
    *namp = 0;
    *nss = std::min(kPixelsMax, port.samples + s.sidescan_starboard.samples);
    one_beam(port, beamflag, bath);
    bin_pixels(s, *nss, ss, ssacrosstrack, ssalongtrack);
  } else if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    time_and_place(verbose, s.subbottom, time_i, time_d, navlon, navlat, speed, heading);
    if (d != nullptr) {
      d->beamwidth_ltrack = 20.0;
      d->beamwidth_xtrack = 20.0;
    }
    *nbath = 1;
    *namp = 0;
    *nss = 0;
    one_beam(s.subbottom, beamflag, bath);
  } else if (s.kind == QZ_DATA_COMMENT) {
    std::memcpy(comment, s.comment_record.comment, QZSYS_JSTAR_TEXT_LENGTH);
    comment[QZSYS_JSTAR_TEXT_LENGTH - 1] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_jstar_insert";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)time_d, (void)speed, (void)namp, (void)amp, (void)bathacrosstrack, (void)bathalongtrack, (void)ssalongtrack;
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  s.kind = kind;
  int status = QZ_SUCCESS;
  if (is_sidescan(kind)) {
    choose_subsystem(d, s, kind);
    for (qzsys_jstar_channel *c : {&s.sidescan_port, &s.sidescan_starboard})
      set_time_place(verbose, *c, time_i, navlon, navlat, heading);
    if (nbath > 0) {
      const int b = nbath / 2;
      int32_t depth = round_to<int32_t>(bath[b] * 1000.0);
      const auto flag = static_cast<unsigned char>(beamflag[b]);
      if (flag == QZ_FLAG_NULL)
        depth = 0;
      else if (flag & QZ_FLAG_FLAG)
        depth = -depth;
      s.sidescan_port.sonarDepth = depth;
    }
    if (nss > kPixelsMax) nss = kPixelsMax;
    // Rebuilding samples from pixels resamples the traces and clears the
    // water column: pixels that are the traces' own leave them as recorded.
    if (!traces_give(s, nss, ss, ssacrosstrack)) status = insert_pixels(verbose, s, nss, ss, ssacrosstrack, error);
  } else if (kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    s.subsystem = qz::jsf::kSubbottom;
    set_time_place(verbose, s.subbottom, time_i, navlon, navlat, heading);
  } else if (kind == QZ_DATA_COMMENT) {
    std::strncpy(s.comment_record.comment, comment, QZSYS_JSTAR_TEXT_LENGTH - 1);
    s.comment_record.comment[QZSYS_JSTAR_TEXT_LENGTH - 1] = '\0';
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft_out,
                            double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_nav";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  const qzsys_jstar_channel *c = main_channel(s);
  if (c == nullptr) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  time_and_place(verbose, *c, time_i, time_d, navlon, navlat, speed, heading);
  *draft_out = draft(*c);
  *roll = c->roll * kAttitudeScale;
  *pitch = c->pitch * kAttitudeScale;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft_in, double roll,
                           double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_jstar_insert_nav";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)time_d, (void)speed, (void)heave;
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  qzsys_jstar_channel *channels[2] = {nullptr, nullptr};
  if (is_sidescan(s.kind)) {
    s.kind = QZ_DATA_DATA;
    const uint8_t p = s.sidescan_port.header.subsystem;
    if (p == s.sidescan_starboard.header.subsystem && (p == qz::jsf::kSidescanLow || p == qz::jsf::kSidescanHigh)) {
      s.subsystem = p;
    } else {
      if (s.subsystem != qz::jsf::kSidescanHigh) s.subsystem = qz::jsf::kSidescanLow;
      s.sidescan_port.header.subsystem = s.subsystem;
      s.sidescan_starboard.header.subsystem = s.subsystem;
    }
    channels[0] = &s.sidescan_port;
    channels[1] = &s.sidescan_starboard;
  } else if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    s.subsystem = qz::jsf::kSubbottom;
    channels[0] = &s.subbottom;
  }
  for (qzsys_jstar_channel *c : channels) {
    if (c == nullptr) continue;
    // The draft the channel gives already (given back unchanged) leaves its
    // window start and depth: worked out again the window start could lose
    // a sample a pass, and a null or flagged depth would become a draft.
    const bool same_draft = draft_in == draft(*c);
    set_time_place(verbose, *c, time_i, navlon, navlat, heading);
    // A channel without a sample interval keeps its window start.
    if (!same_draft && c->sampleInterval > 0)
      c->startDepth = trunc_to<int32_t>(draft_in / c->sampleInterval / kSlantPerNanosecond);
    if (!same_draft) c->sonarDepth = round_to<int32_t>(draft_in * 1000.0);
    c->roll = round_to<int16_t>(roll * 32768.0 / 180.0);
    c->pitch = round_to<int16_t>(pitch * 32768.0 / 180.0);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_altitude";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  const qzsys_jstar_channel *c = main_channel(s);
  if (c == nullptr) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = draft(*c);
  *altitude = c->sonarAltitude / 1000.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                double altitude, int *error) try {
  constexpr const char *kName = "qzsys_jstar_insert_altitude";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  if (main_channel(s) == nullptr) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  for (qzsys_jstar_channel *c : {&s.sidescan_port, &s.sidescan_starboard, &s.subbottom}) {
    const bool mine = c == &s.subbottom ? s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM : is_sidescan(s.kind);
    if (!mine) continue;
    if (transducer_depth != draft(*c)) c->sonarDepth = round_to<int32_t>(transducer_depth * 1000.0);
    c->sonarAltitude = round_to<int32_t>(altitude * 1000.0);
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft_out, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_jstar_ttimes";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)ttimes, (void)angles, (void)angles_forward, (void)angles_null, (void)heave, (void)alongtrack_offset;
  (void)draft_out, (void)ssv;
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  if (!is_sidescan(s.kind)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error) try {
  constexpr const char *kName = "qzsys_jstar_detects";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)detects;
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
