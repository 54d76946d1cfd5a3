// Byte layouts of the JSF messages. Every layout is one function templated
// over the direction (Decode reads fields from bytes, Encode writes them), so
// the offsets below are written once for the reader and the writer.
#include "sonarcore/formats/jstar/jsf_codec.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sonarcore/io/qz_bytes.hpp"

namespace qz::jsf {
namespace {

class Decode {
 public:
  explicit Decode(const unsigned char *p) : p_(p) {}
  template <typename T>
  void operator()(T &v) {
    if constexpr (std::is_array_v<T>) {
      for (auto &x : v) (*this)(x);
    } else {
      v = qz::get_le<T>(p_);
      p_ += sizeof(T);
    }
  }
  std::size_t offset(const unsigned char *start) const { return static_cast<std::size_t>(p_ - start); }

 private:
  const unsigned char *p_;
};

class Encode {
 public:
  explicit Encode(unsigned char *p) : p_(p) {}
  template <typename T>
  void operator()(const T &v) {
    if constexpr (std::is_array_v<T>) {
      for (const auto &x : v) (*this)(x);
    } else {
      qz::put_le<T>(p_, v);
      p_ += sizeof(T);
    }
  }
  std::size_t offset(const unsigned char *start) const { return static_cast<std::size_t>(p_ - start); }

 private:
  unsigned char *p_;
};

// Message header, 16 bytes.
// offset size field
//   0    2   start_marker (0x1601)     7    1   subsystem
//   2    1   version                   8    1   channel
//   3    1   session                   9    1   sequence
//   4    2   type                     10    2   reserved
//   6    1   command                  12    4   size (body bytes)
template <typename IO, typename H>
constexpr void header_layout(IO &io, H &h) {
  io(h.start_marker), io(h.version), io(h.session), io(h.type), io(h.command), io(h.subsystem), io(h.channel),
      io(h.sequence), io(h.reserved), io(h.size);
}

// Trace header of message 80, 240 bytes. Offsets in the body:
//   0 pingTime        4 startDepth      8 pingNum        12 reserved1[2]   16 msb
//  18 lsb1           20 lsb2           22 reserved2[3]   28 idCode         30 validityFlag
//  32 reserved3      34 dataFormat     36 NMEAantennaeR  38 NMEAantennaeO  40 reserved4[2]
//  44 kmOfPipe       48 reserved5[16]  80 coordX         84 coordY         88 coordUnits
//  90 annotation[24] 114 samples      116 sampleInterval 120 ADCGain      122 pulsePower
// 124 reserved6     126 startFreq     128 endFreq       130 sweepLength    132 pressure
// 136 sonarDepth    140 sampleFreq    142 pulseID       144 sonarAltitude  148 soundspeed
// 152 mixerFrequency 156 year         158 day           160 hour           162 minute
// 164 second        166 timeBasis     168 weightingFactor 170 numberPulses 172 heading
// 174 pitch         176 roll          178 reserved8     180 reserved9      182 triggerSource
// 184 markNumber    186 NMEAHour .. 198 NMEAYear        200 millisecondsToday
// 204 ADCMax        206 reserved10[2] 210 softwareVersion[6] 216 sphericalCorrection
// 220 packetNum     222 ADCDecimation 224 reserved12    226 temperature    228 layback
// 232 reserved13    236 cableOut      238 reserved14
template <typename IO, typename C>
constexpr void trace_header_layout(IO &io, C &c) {
  io(c.pingTime), io(c.startDepth), io(c.pingNum), io(c.reserved1), io(c.msb), io(c.lsb1), io(c.lsb2);
  io(c.reserved2), io(c.idCode), io(c.validityFlag), io(c.reserved3), io(c.dataFormat), io(c.NMEAantennaeR);
  io(c.NMEAantennaeO), io(c.reserved4), io(c.kmOfPipe), io(c.reserved5), io(c.coordX), io(c.coordY);
  io(c.coordUnits), io(c.annotation), io(c.samples), io(c.sampleInterval), io(c.ADCGain), io(c.pulsePower);
  io(c.reserved6), io(c.startFreq), io(c.endFreq), io(c.sweepLength), io(c.pressure), io(c.sonarDepth);
  io(c.sampleFreq), io(c.pulseID), io(c.sonarAltitude), io(c.soundspeed), io(c.mixerFrequency), io(c.year);
  io(c.day), io(c.hour), io(c.minute), io(c.second), io(c.timeBasis), io(c.weightingFactor), io(c.numberPulses);
  io(c.heading), io(c.pitch), io(c.roll), io(c.reserved8), io(c.reserved9), io(c.triggerSource), io(c.markNumber);
  io(c.NMEAHour), io(c.NMEAMinutes), io(c.NMEASeconds), io(c.NMEACourse), io(c.NMEASpeed), io(c.NMEADay);
  io(c.NMEAYear), io(c.millisecondsToday), io(c.ADCMax), io(c.reserved10), io(c.softwareVersion);
  io(c.sphericalCorrection), io(c.packetNum), io(c.ADCDecimation), io(c.reserved12), io(c.temperature);
  io(c.layback), io(c.reserved13), io(c.cableOut), io(c.reserved14);
}

// System information, fixed part (20 bytes): system_type, reserved1,
// version, reserved2, platformserialnumber; the text follows.
template <typename IO, typename R>
constexpr void system_info_layout(IO &io, R &r) {
  io(r.system_type), io(r.reserved1), io(r.version), io(r.reserved2), io(r.platformserialnumber);
}

// File timestamp (8 bytes): seconds, milliseconds.
template <typename IO, typename R>
constexpr void timestamp_layout(IO &io, R &r) {
  io(r.seconds), io(r.milliseconds);
}

// NMEA string, fixed part (12 bytes): seconds, milliseconds, source,
// reserve[3]; the sentence follows.
template <typename IO, typename R>
constexpr void nmea_layout(IO &io, R &r) {
  io(r.seconds), io(r.milliseconds), io(r.source), io(r.reserve);
}

// Pitch and roll (44 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 acceleration x y z, 18 gyro rate x y z, 24 pitch, 26 roll,
// 28 temperature, 30 deviceinfo, 32 heave, 34 heading, 36 datavalidflags,
// 40 reserve2.
template <typename IO, typename R>
constexpr void pitch_roll_layout(IO &io, R &r) {
  io(r.seconds), io(r.milliseconds), io(r.reserve1), io(r.accelerationx), io(r.accelerationy), io(r.accelerationz);
  io(r.gyroratex), io(r.gyroratey), io(r.gyroratez), io(r.pitch), io(r.roll), io(r.temperature), io(r.deviceinfo);
  io(r.heave), io(r.heading), io(r.datavalidflags), io(r.reserve2);
}

// Pressure (72 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 pressure, 16 salinity, 20 datavalidflags, 24 conductivity,
// 28 soundspeed, 32 reserve2[10].
template <typename IO, typename R>
constexpr void pressure_layout(IO &io, R &r) {
  io(r.seconds), io(r.milliseconds), io(r.reserve1), io(r.pressure), io(r.salinity), io(r.datavalidflags);
  io(r.conductivity), io(r.soundspeed), io(r.reserve2);
}

// DVL (72 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 datavalidflags, 16 beam1range .. 28 beam4range, 32 velocity bottom
// x y z, 38 velocity water x y z, 44 depth, 46 pitch, 48 roll, 50 heading,
// 52 salinity, 54 temperature, 56 soundspeed, 58 reserve2[7].
template <typename IO, typename R>
constexpr void dvl_layout(IO &io, R &r) {
  io(r.seconds), io(r.milliseconds), io(r.reserve1), io(r.datavalidflags), io(r.beam1range), io(r.beam2range);
  io(r.beam3range), io(r.beam4range), io(r.velocitybottomx), io(r.velocitybottomy), io(r.velocitybottomz);
  io(r.velocitywaterx), io(r.velocitywatery), io(r.velocitywaterz), io(r.depth), io(r.pitch), io(r.roll);
  io(r.heading), io(r.salinity), io(r.temperature), io(r.soundspeed), io(r.reserve2);
}

// Counts the bytes of a layout at compile time.
class Count {
 public:
  template <typename T>
  constexpr void operator()(const T &) {
    n += sizeof(T);
  }
  std::size_t n = 0;
};

template <typename R, typename Layout>
constexpr std::size_t counted(Layout layout) {
  Count c;
  const R r{};
  layout(c, r);
  return c.n;
}

#define QZ_JSF_LAYOUT(f) [](auto &io, auto &rec) { f(io, rec); }
static_assert(counted<qzsys_jstar_header>(QZ_JSF_LAYOUT(header_layout)) == kHeaderSize);
static_assert(counted<qzsys_jstar_channel>(QZ_JSF_LAYOUT(trace_header_layout)) == kTraceHeaderSize);
static_assert(counted<qzsys_jstar_sysinfo>(QZ_JSF_LAYOUT(system_info_layout)) == kSystemInfoFixed);
static_assert(counted<qzsys_jstar_timestamp>(QZ_JSF_LAYOUT(timestamp_layout)) == kTimestampSize);
static_assert(counted<qzsys_jstar_nmea>(QZ_JSF_LAYOUT(nmea_layout)) == kNmeaFixed);
static_assert(counted<qzsys_jstar_rollpitch>(QZ_JSF_LAYOUT(pitch_roll_layout)) == kPitchRollSize);
static_assert(counted<qzsys_jstar_pressure>(QZ_JSF_LAYOUT(pressure_layout)) == kPressureSize);
static_assert(counted<qzsys_jstar_dvl>(QZ_JSF_LAYOUT(dvl_layout)) == kDvlSize);

template <typename R, typename Layout>
std::size_t encode_with(Layout layout, const R &r, unsigned char *out) {
  Encode e(out);
  layout(e, r);
  return e.offset(out);
}

}  // namespace

void decode_header(const unsigned char *in, qzsys_jstar_header &h) {
  Decode d(in);
  header_layout(d, h);
}

void encode_header(const qzsys_jstar_header &h, unsigned char *out) {
  Encode e(out);
  header_layout(e, h);
}

void decode_trace_header(const unsigned char *in, qzsys_jstar_channel &c) {
  Decode d(in);
  trace_header_layout(d, c);
}

void encode_trace_header(const qzsys_jstar_channel &c, unsigned char *out) {
  Encode e(out);
  trace_header_layout(e, c);
}

// Message 82, 80 bytes; only these are interpreted:
//   4 int32 ping number        36 int16 data format       54 int16 heading x 60/100
//  12 int32 samples (low 16)   40 int32 ms today          56 int16 pitch   x 60/100
//  16 uint32 interval ns       44 int16 year              58 int16 roll    x 60/100
//  20 int32 start depth        46 int16 day of year       68 int16 temperature
//  24 int16 weighting factor   48 int16 hour
//  26 uint16 ADC gain          50 int16 minute
//  28 uint16 ADC maximum       52 int16 second
//  32 uint16 pulse id
void decode_old_trace_header(const unsigned char *in, qzsys_jstar_channel &c) {
  const qzsys_jstar_header header = c.header;
  const uint32_t trace_size = c.trace_size;
  uint16_t *const trace_data = c.trace_data;
  std::memset(&c, 0, sizeof(c));
  c.header = header;
  c.header.type = kSonarData;
  c.trace_size = trace_size;
  c.trace_data = trace_data;

  c.pingNum = qz::get_le<int32_t>(in + 4);
  c.samples = static_cast<uint16_t>(qz::get_le<int32_t>(in + 12) & 0xffff);
  c.sampleInterval = qz::get_le<uint32_t>(in + 16);
  c.sampleFreq = c.sampleInterval > 0 ? static_cast<uint16_t>(500000000u / c.sampleInterval) : 0;
  c.startDepth = qz::get_le<int32_t>(in + 20);
  c.weightingFactor = qz::get_le<int16_t>(in + 24);
  c.ADCGain = qz::get_le<uint16_t>(in + 26);
  c.ADCMax = qz::get_le<uint16_t>(in + 28);
  c.pulseID = qz::get_le<uint16_t>(in + 32);
  c.dataFormat = qz::get_le<int16_t>(in + 36);
  c.millisecondsToday = qz::get_le<uint32_t>(in + 40);
  c.year = qz::get_le<int16_t>(in + 44);
  c.day = qz::get_le<int16_t>(in + 46);
  c.hour = qz::get_le<int16_t>(in + 48);
  c.minute = qz::get_le<int16_t>(in + 50);
  c.second = qz::get_le<int16_t>(in + 52);
  c.heading = static_cast<int16_t>(qz::get_le<int16_t>(in + 54) * 100 / 60);
  c.pitch = static_cast<int16_t>(qz::get_le<int16_t>(in + 56) * 100 / 60);
  c.roll = static_cast<int16_t>(qz::get_le<int16_t>(in + 58) * 100 / 60);
  c.temperature = qz::get_le<int16_t>(in + 68);
  c.idCode = 1;
  c.coordUnits = 2;
  c.timeBasis = 3;
  c.packetNum = 1;
}

bool decode_system_info(const unsigned char *body, std::size_t size, qzsys_jstar_sysinfo &r) {
  if (size < kSystemInfoFixed || size > kWorkBufferSize) return false;
  const std::size_t text = size - kSystemInfoFixed;  // at most 16364: fits the store's text
  Decode d(body);
  system_info_layout(d, r);
  r.sysinfosize = static_cast<int32_t>(text);
  std::memcpy(r.sysinfo, body + kSystemInfoFixed, text);
  r.sysinfo[text] = '\0';
  return true;
}

bool decode_timestamp(const unsigned char *body, std::size_t size, qzsys_jstar_timestamp &r) {
  if (size < kTimestampSize || size > kWorkBufferSize) return false;
  Decode d(body);
  timestamp_layout(d, r);
  return true;
}

bool decode_nmea(const unsigned char *body, std::size_t size, qzsys_jstar_nmea &r) {
  if (size < kNmeaFixed || size >= kBoundedBodyLimit) return false;
  const std::size_t text = size - kNmeaFixed;
  Decode d(body);
  nmea_layout(d, r);
  std::memcpy(r.nmea, body + kNmeaFixed, text);
  r.nmea[text] = '\0';
  return true;
}

bool decode_pitch_roll(const unsigned char *body, std::size_t size, qzsys_jstar_rollpitch &r) {
  if (size < kPitchRollSize || size >= kBoundedBodyLimit) return false;
  Decode d(body);
  pitch_roll_layout(d, r);
  return true;
}

bool decode_pressure(const unsigned char *body, std::size_t size, qzsys_jstar_pressure &r) {
  if (size < kPressureSize || size >= kBoundedBodyLimit) return false;
  Decode d(body);
  pressure_layout(d, r);
  return true;
}

bool decode_dvl(const unsigned char *body, std::size_t size, qzsys_jstar_dvl &r) {
  if (size < kDvlSize || size >= kBoundedBodyLimit) return false;
  Decode d(body);
  dvl_layout(d, r);
  return true;
}

bool decode_comment(const unsigned char *body, std::size_t size, qzsys_jstar_comment &r) {
  if (size >= kBoundedBodyLimit) return false;
  std::memcpy(r.comment, body, size);
  r.comment[size] = '\0';
  return true;
}

std::size_t encode_system_info_fixed(const qzsys_jstar_sysinfo &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(system_info_layout), r, out);
}
std::size_t encode_timestamp(const qzsys_jstar_timestamp &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(timestamp_layout), r, out);
}
std::size_t encode_nmea_fixed(const qzsys_jstar_nmea &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(nmea_layout), r, out);
}
std::size_t encode_pitch_roll(const qzsys_jstar_rollpitch &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(pitch_roll_layout), r, out);
}
std::size_t encode_pressure(const qzsys_jstar_pressure &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(pressure_layout), r, out);
}
std::size_t encode_dvl(const qzsys_jstar_dvl &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(dvl_layout), r, out);
}

}  // namespace qz::jsf
