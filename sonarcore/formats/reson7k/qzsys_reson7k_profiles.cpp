// The 7k system module's profiles and traces: sound-velocity profiles, the
// subbottom trace as SEG-Y, CTD samples and the vehicle's ancillary sensors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_seawater.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

// Moves profiles, subbottom traces and sensor samples between the 7k store and the caller's
// arrays. Each entry point looks at the store's kind first and reads just the record that belongs
// to it. Counts taken from records are limited by what is allocated, but the caller's arrays must
// be large enough. The two trace directions mirror each other: insertion scales samples by a power
// of two chosen by weighting_factor() and stores the exponent, and extraction divides by that
// power. Water depth, sound speed and CTD latitude fall back through several sources.
constexpr int kMaxCtd = 256;

// Wraps the bare time in an empty header, because the shared conversion takes a whole header.
double seconds_of(const qzsys_reson7k_time &t) {
  qzsys_reson7k_header h{};
  h._7ktime = t;
  int time_i[7];
  double time_d = 0.0;
  set_time_from_header(h, time_i, &time_d);
  return time_d;
}

// Returns degrees from the first source with a nonzero latitude, as zero counts as not set. The
// navigation record is the last resort and is returned even when it is zero.
double ctd_latitude(const qzsys_reson7k &s) {
  if (s.ctd.latitude != 0.0) return kRadToDeg * s.ctd.latitude;
  if (s.read_bathymetry && s.bathymetry.optionaldata && s.bathymetry.latitude != 0.0)
    return kRadToDeg * s.bathymetry.latitude;
  // A position of any type other than 0 is passed over.
  if (s.position.latitude != 0.0 && s.position.type == 0) return kRadToDeg * s.position.latitude;
  return kRadToDeg * s.navigation.latitude;
}

// Largest power of two by which a trace of largest magnitude m can be
// multiplied and still fit a signed 16-bit sample.
int weighting_factor(double m) {
  // Written as a negation so that NaN is caught along with zero and negative values; a silent
  // trace gets exponent 0, which is a factor of 1.
  if (!(m > 0.0) || !std::isfinite(m)) return 0;
  // A magnitude of 100 gives log2 of about 8.36, hence 8 and a peak of 25600; 100000 gives -2 and
  // a peak of 25000.
  int k = static_cast<int>(std::floor(std::log2(32767.0 / m)));
  // The limits keep the exponent bounded for tiny magnitudes, and the loop after it steps down if
  // rounding in log2 left the peak too large.
  k = std::clamp(k, -120, 120);
  while (k > -120 && m * std::ldexp(1.0, k) > 32767.0) --k;
  return k;
}

}  // namespace

extern "C" {

int qzsys_reson7k_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error) try {
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    // The stored count may exceed the allocation, so the smaller of the two is used.
    const uint32_t n = std::min(s.svp.n, s.svp.nalloc);
    *nsvp = static_cast<int>(n);
    for (uint32_t i = 0; i < n; ++i) {
      depth[i] = s.svp.depth[i];
      velocity[i] = s.svp.sound_velocity[i];
    }
    return QZ_SUCCESS;
  }
  if (s.kind == QZ_DATA_CTD) {
    const auto &c = s.ctd;
    const uint32_t n = std::min(c.n, c.nalloc);
    *nsvp = static_cast<int>(n);
    // Turning pressure into depth depends on gravity and so on latitude; samples whose flag says
    // they are depths already are copied as they are.
    const double lat = ctd_latitude(s);
    for (uint32_t i = 0; i < n; ++i) {
      velocity[i] = c.sound_velocity[i];
      if (c.pressure_flag != 0)
        depth[i] = c.pressure_depth[i];
      else
        qz_seabird_depth(verbose, c.pressure_depth[i], lat, &depth[i], error);
    }
    return QZ_SUCCESS;
  }
  return qz::fail_not_survey(s.kind, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  // Another kind or a negative count is not an error: the store is left as it is and success is
  // returned.
  if (s.kind != QZ_DATA_VELOCITY_PROFILE || nsvp < 0) return QZ_SUCCESS;
  auto &v = s.svp;
  // The arrays must grow before the count is raised. On failure the count becomes 0, so no reader
  // walks arrays of uncertain length.
  if (!grow_entries(verbose, v.nalloc, static_cast<std::size_t>(nsvp), error, v.depth, v.sound_velocity)) {
    v.n = 0;
    return QZ_FAILURE;
  }
  v.n = static_cast<uint32_t>(nsvp);
  for (int i = 0; i < nsvp; ++i) {
    v.depth[i] = static_cast<float>(depth[i]);
    v.sound_velocity[i] = static_cast<float>(velocity[i]);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          void *segytraceheader_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    return qz::fail_not_survey(s.kind, error);
  }
  const double t = s.time_d;
  double sonardepth = 0.0, altitude = 0.0;
  qz_depint_interp(verbose, d, t, &sonardepth, error);
  qz_altint_interp(verbose, d, t, &altitude, error);
  // This first estimate is replaced by a sounding if the bathymetry holds a usable one.
  double waterdepth = sonardepth + altitude;
  const auto &b = s.bathymetry;
  if (b.optionaldata) {
    // Looks for the beam nearest the centre among those with all four low quality bits set: with
    // across-track distances of -4.0, 1.5 and 12 the depth of the second is taken. The start value
    // lies beyond any distance expected.
    double nearest = 999999.9;
    for (uint32_t i = 0; i < std::min<uint32_t>(b.number_beams, QZSYS_RESON7K_MAX_BEAMS); ++i)
      if ((b.quality[i] & 0x0F) == 0x0F && std::fabs(b.xtrack[i]) < nearest) {
        nearest = std::fabs(b.xtrack[i]);
        waterdepth = b.depth[i];
      }
  }
  // The last CTD sample comes first, then the bluefin speed, then 1500. The cap matters because
  // the trace header stores the speed as a short.
  int v = 1500;
  if (s.ctd.n != 0 && s.ctd.nalloc >= s.ctd.n && s.ctd.sound_velocity != nullptr)
    v = static_cast<int>(std::clamp<double>(s.ctd.sound_velocity[s.ctd.n - 1], 0.0, 32767.0));
  else if (s.bluefin.env[0].sound_speed > 0.0f)
    v = static_cast<int>(std::min<double>(s.bluefin.env[0].sound_speed, 32767.0));
  double heading = 0.0, lon = 0.0, lat = 0.0, speed = 0.0, heave = 0.0, roll = 0.0, pitch = 0.0;
  // Heading has to be known before the navigation call, which takes it as input.
  qz_hedint_interp(verbose, d, t, &heading, error);
  qz_navint_interp(verbose, d, t, heading, 0.0, &lon, &lat, &speed, error);
  qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, error);
  // A position of exactly zero in both coordinates is taken as no navigation, and the ping's own
  // position, held in radians, is used instead.
  if (lon == 0.0 && lat == 0.0 && b.longitude != 0.0 && b.latitude != 0.0) {
    lon = kRadToDeg * b.longitude;
    lat = kRadToDeg * b.latitude;
  }
  int time_j[5];
  qz_get_jtime(verbose, s.time_i, time_j);
  const auto fixed = [](double x) { return qz::trunc_to<int>(x); };  // NaN gives 0

  auto &h = *static_cast<qz_segytraceheader *>(segytraceheader_ptr);
  const auto &ch = s.fsdwsb.channel;
  // Clearing the whole header first leaves fields not set below at 0.
  h = qz_segytraceheader{};
  // The same number goes into all four fields, so qzsys_reson7k_insert_segy() finds it whichever
  // it tries first.
  h.seq_num = h.seq_reel = h.shot_num = h.rp_num = static_cast<int>(s.fsdwsb.ping_number);
  h.shot_tr = h.rp_tr = 1;
  h.trc_id = 1;
  h.tr_weight = 1;
  // Carries the sample format in the header; insertion reads it back from the same field.
  h.use = static_cast<unsigned short>(s.fsdwsb.data_format);
  h.src_depth = fixed(100.0 * sonardepth);
  h.grp_elev = h.src_elev = -h.src_depth;
  h.src_wbd = h.grp_wbd = fixed(100.0 * waterdepth);
  // A negative SEG-Y scalar is a divisor, so depths are stored in hundredths: 12.34 becomes 1234.
  h.elev_scalar = h.coord_scalar = -100;
  // Degrees times 360000 are hundredths of an arc second, matching coordinate unit 2 and the
  // scalar above; -122.5 becomes -44100000.
  h.src_long = h.grp_long = fixed(lon * 360000.0);
  h.src_lat = h.grp_lat = fixed(lat * 360000.0);
  h.coord_units = 2;
  h.wvel = static_cast<short>(v);
  h.nsamps = static_cast<unsigned short>(ch.number_samples);
  h.si_micros = static_cast<unsigned short>(ch.sample_interval);
  h.year = static_cast<short>(s.time_i[0]);
  h.day_of_yr = static_cast<short>(time_j[1]);
  h.hour = static_cast<short>(s.time_i[3]);
  h.min = static_cast<short>(s.time_i[4]);
  h.sec = static_cast<short>(s.time_i[5]);
  h.mils = static_cast<short>(s.time_i[6] / 1000);
  h.si_secs = static_cast<float>(ch.sample_interval * 0.000001);
  // Two-way time to the bottom: 75 at 1500 gives 0.1 s. The speed can be 0 after the clamp, hence
  // the test.
  h.wbt_secs = v > 0 ? static_cast<float>(2.0 * waterdepth / v) : 0.0f;
  h.soundspeed = static_cast<float>(v);
  h.roll = static_cast<float>(roll);
  h.pitch = static_cast<float>(pitch);
  h.heading = static_cast<float>(heading);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                               void *segytraceheader_ptr, float *segydata, int *error) try {
  // The header call also sets kind, and its status is what this function returns.
  const int status =
      qzsys_reson7k_extract_segytraceheader(verbose, sonarcore_ptr, store_ptr, kind, segytraceheader_ptr, error);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  if (s.kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM) return status;
  const auto &ch = s.fsdwsb.channel;
  // The constant is the natural logarithm of 2, so this is 2 to the stored exponent. With an
  // exponent of 8, a stored 25600 comes back as 100.
  const double b = std::exp(s.fsdwsb.segyheader.weightingFactor * 0.69314718056);
  // Only the samples the buffer holds.
  const std::size_t held = ch.data != nullptr && ch.data_alloc > 0 ? static_cast<std::size_t>(ch.data_alloc) / 2 : 0;
  // Samples are copied out of the byte buffer because it need not be aligned for 16-bit reads.
  const auto u16 = [&](std::size_t i) {
    uint16_t v = 0;
    std::memcpy(&v, ch.data + 2 * i, 2);
    return v;
  };
  const auto i16 = [&](std::size_t i) { return static_cast<int16_t>(u16(i)); };
  const std::size_t n = ch.number_samples;
  switch (s.fsdwsb.data_format) {
    case 0:
    case 2:
    case 3:
    case 4:
      *sampleformat = s.fsdwsb.data_format == 0 ? 3 : 2;
      for (std::size_t i = 0; i < n && i < held; ++i) segydata[i] = static_cast<float>(u16(i) / b);
      break;
    case 1:
      // For this format the incoming sampleformat is a request: 3 gives the magnitude, 4 both
      // parts, 2 the real part alone, and 1 is turned into 3.
      if (*sampleformat == 1) *sampleformat = 3;
      // A sample is a pair of 16-bit words, so the second word of the pair must also lie within
      // the buffer.
      for (std::size_t i = 0; i < n && 2 * i + 1 < held; ++i) {
        const double re = i16(2 * i), im = i16(2 * i + 1);
        if (*sampleformat == 3) {
          segydata[i] = static_cast<float>(std::sqrt(re * re + im * im) / b);
        } else if (*sampleformat == 4) {
          // Both parts are interleaved, so the caller's array needs two floats per sample here.
          segydata[2 * i] = static_cast<float>(re / b);
          segydata[2 * i + 1] = static_cast<float>(im / b);
        } else if (*sampleformat == 2) {
          segydata[i] = static_cast<float>(re / b);
        }
      }
      break;
    default:
      break;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, void *segytraceheader_ptr,
                              const float *segydata, int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  // The kind is stored before it is tested, so a refused call still changes it.
  s.kind = kind;
  if (kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    return qz::fail_not_survey(kind, error);
  }
  const auto &h = *static_cast<const qz_segytraceheader *>(segytraceheader_ptr);
  auto &sb = s.fsdwsb;
  auto &ch = sb.channel;
  // The first nonzero number is taken, in the order shot, reel, sequence, reflection point.
  sb.ping_number = static_cast<uint32_t>(h.shot_num != 0   ? h.shot_num
                                         : h.seq_reel != 0 ? h.seq_reel
                                         : h.seq_num != 0  ? h.seq_num
                                                           : h.rp_num);
  sb.data_format = h.use;
  ch.number_samples = h.nsamps;
  ch.sample_interval = h.si_micros;
  // The third element is the minute of the day, so 13:45 becomes 825, and milliseconds are turned
  // into microseconds.
  const int time_j[5] = {h.year, h.day_of_yr, h.hour * 60 + h.min, h.sec, h.mils * 1000};
  qz_get_itime(verbose, time_j, s.time_i);
  qz_get_time(verbose, s.time_i, &s.time_d);
  int j[5];
  qz_get_jtime(verbose, s.time_i, j);
  sb.header._7ktime.year = static_cast<uint16_t>(j[0]);
  sb.header._7ktime.day = static_cast<uint16_t>(j[1]);
  sb.header._7ktime.seconds = static_cast<float>(s.time_i[5] + 0.000001 * s.time_i[6]);
  sb.header._7ktime.hours = static_cast<uint8_t>(s.time_i[3]);
  sb.header._7ktime.minutes = static_cast<uint8_t>(s.time_i[4]);

  double m = 0.0;
  // Infinite and NaN samples are left out of the peak, since one of them would spoil the scale of
  // the whole trace; they are written as 0 below.
  for (int i = 0; i < h.nsamps; ++i)
    if (std::isfinite(segydata[i])) m = std::max(m, std::fabs(static_cast<double>(segydata[i])));
  const int factor = weighting_factor(m);
  sb.segyheader.weightingFactor = static_cast<int16_t>(factor);
  const double w = std::ldexp(1.0, factor);
  ch.bytespersample = 2;
  const int bytes = 2 * h.nsamps;
  // The buffer is reused when it is large enough. A trace with no samples still asks for 2 bytes,
  // which avoids a zero-sized request.
  if (ch.data_alloc < bytes || ch.data == nullptr) {
    if (QZ_REALLOCD(verbose, static_cast<std::size_t>(bytes > 0 ? bytes : 2), &ch.data, error) != QZ_SUCCESS) {
      // After a failed growth both size and sample count are cleared, so extraction finds nothing
      // to read.
      ch.data_alloc = 0;
      ch.number_samples = 0;
      return QZ_FAILURE;
    }
    ch.data_alloc = bytes;
  }
  for (int i = 0; i < h.nsamps; ++i) {
    // The factor keeps every scaled sample within 16 bits.
    const double scaled = std::isfinite(segydata[i]) ? std::trunc(segydata[i] * w) : 0.0;
    // The clamp guards the conversion, as a value outside 16 bits would not convert reliably.
    const auto v = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    std::memcpy(ch.data + 2 * i, &v, 2);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                      double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
                      int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  *nctd = 0;
  if (s.kind == QZ_DATA_SSV) {
    auto &b = s.bluefin;
    const int frames = std::min(b.number_frames, QZSYS_RESON7K_BLUEFIN_FRAMES);
    // Output stops at kMaxCtd entries, the length the caller's arrays may need.
    for (int i = 0; i < frames && *nctd < kMaxCtd; ++i) {
      auto &f = b.env[i];
      // Frames without a positive CTD time are skipped, so output entries are packed and their
      // index can lag behind the frame number.
      if (!(f.ctd_time > 0.0)) continue;
      // A time under 10000 seconds is replaced by the frame's own time. The change is written to
      // the store, so later calls see it.
      if (f.ctd_time < 10000.0) f.ctd_time = seconds_of(f.s7kTime);
      const int k = (*nctd)++;
      time_d[k] = f.ctd_time;
      conductivity[k] = f.conductivity;
      temperature[k] = f.temperature;
      depth[k] = f.pressure;
      salinity[k] = f.salinity;
      soundspeed[k] = f.sound_speed;
    }
  } else if (s.kind == QZ_DATA_CTD) {
    const auto &c = s.ctd;
    const double t0 = seconds_of(c.header._7ktime);
    const int n = static_cast<int>(std::min({c.n, c.nalloc, static_cast<uint32_t>(kMaxCtd)}));
    for (int i = 0; i < n; ++i) {
      // Samples are spaced by the rate: at 4 per second the third lies 0.5 s after the record
      // time. Without a rate they share that time. The next column fills either salinity or
      // conductivity by its flag and leaves the other array untouched.
      time_d[i] = c.sample_rate > 0.0f ? t0 + i / static_cast<double>(c.sample_rate) : t0;
      (c.conductivity_flag != 0 ? salinity : conductivity)[i] = c.conductivity_salinity[i];
      temperature[i] = c.temperature[i];
      depth[i] = c.pressure_depth[i];
      soundspeed[i] = c.sound_velocity[i];
    }
    *nctd = n;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_ancilliarysensor(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsamples,
                                   double *time_d, double *sensor1, double *sensor2, double *sensor3, double *sensor4,
                                   double *sensor5, double *sensor6, double *sensor7, double *sensor8, int *error) try {
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  *nsamples = 0;
  if (s.kind != QZ_DATA_SSV) return QZ_SUCCESS;
  // The lower limit turns a negative frame count into an empty result.
  const int frames = std::clamp(s.bluefin.number_frames, 0, QZSYS_RESON7K_BLUEFIN_FRAMES);
  // Maps a 16-bit count to a range from -5 to just under 5: 0 gives -5, 32768 gives 0 and 65535
  // about 4.9998.
  const auto volts = [](uint16_t count) { return count / 6553.6 - 5.0; };
  for (int i = 0; i < frames; ++i) {
    const auto &f = s.bluefin.env[i];
    time_d[i] = f.sensor_time_sec + 0.000000001 * f.sensor_time_nsec;
    sensor1[i] = volts(f.sensor1);
    sensor2[i] = volts(f.sensor2);
    sensor3[i] = volts(f.sensor3);
    sensor4[i] = volts(f.sensor4);
    sensor5[i] = volts(f.sensor5);
    sensor6[i] = volts(f.sensor6);
    sensor7[i] = volts(f.sensor7);
    sensor8[i] = volts(f.sensor8);
  }
  *nsamples = frames;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
