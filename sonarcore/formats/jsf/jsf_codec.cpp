// Byte layouts of the JSF messages. Every layout is one function templated
// over the direction (Decode reads fields from bytes, Encode writes them), so
// the offsets below are written once for the reader and the writer.
#include "sonarcore/formats/jsf/jsf_codec.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"

namespace qz::jsf {
namespace {

// Reading half of the layout functions: each call fills one field from little-endian bytes and
// moves the cursor past it, so a field's offset is the sum of the sizes before it. It holds no end
// pointer and checks no length. The buffer must already cover the whole layout, which the sized
// decoders below test before they create one.
class Decode {
 public:
  explicit Decode(const unsigned char *p) : p_(p) {}
  // The name is used only by Print and is ignored here apart from being passed on for array
  // elements. T comes from the struct member, so the member's declared type also sets how many
  // bytes are consumed. Widening a field would shift every field after it.
  template <typename T>
  void operator()(const char *name, T &v) {
    if constexpr (std::is_array_v<T>) {
      // Arrays go element by element through the same operator, so each element gets its own
      // little-endian conversion, which copying the array as one block would not give on every
      // host.
      for (auto &x : v) (*this)(name, x);
    } else {
      v = qz::get_le<T>(p_);
      p_ += sizeof(T);
    }
  }
  std::size_t offset(const unsigned char *start) const { return static_cast<std::size_t>(p_ - start); }

 private:
  const unsigned char *p_;
};

// Writing half, the mirror of Decode: the same layout call order puts each field at the offset it
// is read from. Fields are written one by one rather than by copying the struct, so padding and
// members outside the layout never reach the output. The caller provides enough room.
class Encode {
 public:
  explicit Encode(unsigned char *p) : p_(p) {}
  template <typename T>
  void operator()(const char *name, const T &v) {
    if constexpr (std::is_array_v<T>) {
      for (const auto &x : v) (*this)(name, x);
    } else {
      qz::put_le<T>(p_, v);
      p_ += sizeof(T);
    }
  }
  // Bytes written so far, provided start is the pointer the encoder was built with; encode_with
  // returns this as the encoded length.
  std::size_t offset(const unsigned char *start) const { return static_cast<std::size_t>(p_ - start); }

 private:
  unsigned char *p_;
};

// Writes "name: value" lines, the library's verbose trace form.
class Print {
 public:
  explicit Print(std::FILE *out) : out_(out) {}
  template <typename T>
  void operator()(const char *name, const T &v) {
    if constexpr (std::is_array_v<T>) {
      // Plain char arrays print as one line of text. The precision caps the read at the array's
      // extent, because a fixed-width text field that fills its array has no terminator.
      if constexpr (std::is_same_v<std::remove_extent_t<T>, char>) {
        std::fprintf(out_, "dbg5       %s: %.*s\n", name, static_cast<int>(std::extent_v<T>), v);
      } else {
        // Other arrays print one indexed line per element, with each value widened to long long so
        // that a single format fits every integer width.
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
          std::fprintf(out_, "dbg5       %s[%zu]: %lld\n", name, i, static_cast<long long>(v[i]));
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      std::fprintf(out_, "dbg5       %s: %f\n", name, static_cast<double>(v));
    } else {
      std::fprintf(out_, "dbg5       %s: %lld\n", name, static_cast<long long>(v));
    }
  }

 private:
  std::FILE *out_;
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
  // The order of these calls is the wire format. The comma operator evaluates left to right, so
  // the cursor moves through the fields in exactly this sequence; passing them as arguments of one
  // call would not guarantee that.
  io("start_marker", h.start_marker), io("version", h.version), io("session", h.session), io("type", h.type),
      io("command", h.command), io("subsystem", h.subsystem), io("channel", h.channel), io("sequence", h.sequence),
      io("reserved", h.reserved), io("size", h.size);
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
  // Reserved fields go through io like the rest: they keep later fields at their offsets, and
  // their values survive a decode followed by an encode. The members header, trace_size and
  // trace_data are not part of these 240 bytes and stay out of the layout.
  io("pingTime", c.pingTime), io("startDepth", c.startDepth), io("pingNum", c.pingNum), io("reserved1", c.reserved1),
      io("msb", c.msb), io("lsb1", c.lsb1), io("lsb2", c.lsb2);
  io("reserved2", c.reserved2), io("idCode", c.idCode), io("validityFlag", c.validityFlag),
      io("reserved3", c.reserved3), io("dataFormat", c.dataFormat), io("NMEAantennaeR", c.NMEAantennaeR);
  io("NMEAantennaeO", c.NMEAantennaeO), io("reserved4", c.reserved4), io("kmOfPipe", c.kmOfPipe),
      io("reserved5", c.reserved5), io("coordX", c.coordX), io("coordY", c.coordY);
  io("coordUnits", c.coordUnits), io("annotation", c.annotation), io("samples", c.samples),
      io("sampleInterval", c.sampleInterval), io("ADCGain", c.ADCGain), io("pulsePower", c.pulsePower);
  io("reserved6", c.reserved6), io("startFreq", c.startFreq), io("endFreq", c.endFreq),
      io("sweepLength", c.sweepLength), io("pressure", c.pressure), io("sonarDepth", c.sonarDepth);
  io("sampleFreq", c.sampleFreq), io("pulseID", c.pulseID), io("sonarAltitude", c.sonarAltitude),
      io("soundspeed", c.soundspeed), io("mixerFrequency", c.mixerFrequency), io("year", c.year);
  io("day", c.day), io("hour", c.hour), io("minute", c.minute), io("second", c.second), io("timeBasis", c.timeBasis),
      io("weightingFactor", c.weightingFactor), io("numberPulses", c.numberPulses);
  io("heading", c.heading), io("pitch", c.pitch), io("roll", c.roll), io("reserved8", c.reserved8),
      io("reserved9", c.reserved9), io("triggerSource", c.triggerSource), io("markNumber", c.markNumber);
  io("NMEAHour", c.NMEAHour), io("NMEAMinutes", c.NMEAMinutes), io("NMEASeconds", c.NMEASeconds),
      io("NMEACourse", c.NMEACourse), io("NMEASpeed", c.NMEASpeed), io("NMEADay", c.NMEADay);
  io("NMEAYear", c.NMEAYear), io("millisecondsToday", c.millisecondsToday), io("ADCMax", c.ADCMax),
      io("reserved10", c.reserved10), io("softwareVersion", c.softwareVersion);
  io("sphericalCorrection", c.sphericalCorrection), io("packetNum", c.packetNum), io("ADCDecimation", c.ADCDecimation),
      io("reserved12", c.reserved12), io("temperature", c.temperature);
  io("layback", c.layback), io("reserved13", c.reserved13), io("cableOut", c.cableOut), io("reserved14", c.reserved14);
}

// System information, fixed part (20 bytes): system_type, reserved1,
// version, reserved2, platformserialnumber; the text follows.
template <typename IO, typename R>
constexpr void system_info_layout(IO &io, R &r) {
  // Covers only the fixed part. The text has a length that varies per message, so
  // decode_system_info copies it separately from the bytes that follow.
  io("system_type", r.system_type), io("reserved1", r.reserved1), io("version", r.version),
      io("reserved2", r.reserved2), io("platformserialnumber", r.platformserialnumber);
}

// File timestamp (8 bytes): seconds, milliseconds.
template <typename IO, typename R>
constexpr void timestamp_layout(IO &io, R &r) {
  io("seconds", r.seconds), io("milliseconds", r.milliseconds);
}

// NMEA string, fixed part (12 bytes): seconds, milliseconds, source,
// reserve[3]; the sentence follows.
template <typename IO, typename R>
constexpr void nmea_layout(IO &io, R &r) {
  io("seconds", r.seconds), io("milliseconds", r.milliseconds), io("source", r.source), io("reserve", r.reserve);
}

// Pitch and roll (44 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 acceleration x y z, 18 gyro rate x y z, 24 pitch, 26 roll,
// 28 temperature, 30 deviceinfo, 32 heave, 34 heading, 36 datavalidflags,
// 40 reserve2.
template <typename IO, typename R>
constexpr void pitch_roll_layout(IO &io, R &r) {
  io("seconds", r.seconds), io("milliseconds", r.milliseconds), io("reserve1", r.reserve1),
      io("accelerationx", r.accelerationx), io("accelerationy", r.accelerationy), io("accelerationz", r.accelerationz);
  io("gyroratex", r.gyroratex), io("gyroratey", r.gyroratey), io("gyroratez", r.gyroratez), io("pitch", r.pitch),
      io("roll", r.roll), io("temperature", r.temperature), io("deviceinfo", r.deviceinfo);
  io("heave", r.heave), io("heading", r.heading), io("datavalidflags", r.datavalidflags), io("reserve2", r.reserve2);
}

// Pressure (72 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 pressure, 16 salinity, 20 datavalidflags, 24 conductivity,
// 28 soundspeed, 32 reserve2[10].
template <typename IO, typename R>
constexpr void pressure_layout(IO &io, R &r) {
  io("seconds", r.seconds), io("milliseconds", r.milliseconds), io("reserve1", r.reserve1), io("pressure", r.pressure),
      io("salinity", r.salinity), io("datavalidflags", r.datavalidflags);
  io("conductivity", r.conductivity), io("soundspeed", r.soundspeed), io("reserve2", r.reserve2);
}

// DVL (72 bytes): 0 seconds, 4 milliseconds, 8 reserve1[4],
// 12 datavalidflags, 16 beam1range .. 28 beam4range, 32 velocity bottom
// x y z, 38 velocity water x y z, 44 depth, 46 pitch, 48 roll, 50 heading,
// 52 salinity, 54 temperature, 56 soundspeed, 58 reserve2[7].
template <typename IO, typename R>
constexpr void dvl_layout(IO &io, R &r) {
  io("seconds", r.seconds), io("milliseconds", r.milliseconds), io("reserve1", r.reserve1),
      io("datavalidflags", r.datavalidflags), io("beam1range", r.beam1range), io("beam2range", r.beam2range);
  io("beam3range", r.beam3range), io("beam4range", r.beam4range), io("velocitybottomx", r.velocitybottomx),
      io("velocitybottomy", r.velocitybottomy), io("velocitybottomz", r.velocitybottomz);
  io("velocitywaterx", r.velocitywaterx), io("velocitywatery", r.velocitywatery),
      io("velocitywaterz", r.velocitywaterz), io("depth", r.depth), io("pitch", r.pitch), io("roll", r.roll);
  io("heading", r.heading), io("salinity", r.salinity), io("temperature", r.temperature),
      io("soundspeed", r.soundspeed), io("reserve2", r.reserve2);
}

// Counts the bytes of a layout at compile time.
class Count {
 public:
  // Unlike the other visitors this needs no array branch, since sizeof of an array already covers
  // all its elements. Only sizes are added and the values are never looked at.
  template <typename T>
  constexpr void operator()(const char *, const T &) {
    n += sizeof(T);
  }
  std::size_t n = 0;
};

// Runs a layout over a zero-initialised record during compilation and returns the bytes it would
// occupy on the wire. Because fields are summed rather than taking sizeof(R), struct padding and
// members outside the layout do not count.
template <typename R, typename Layout>
constexpr std::size_t counted(Layout layout) {
  Count c;
  const R r{};
  layout(c, r);
  return c.n;
}

// A function template cannot be passed as an argument before its types are chosen, so this wraps
// it in a generic lambda. The types are then deduced at the call, which lets one wrapper serve
// both Count and Encode.
#define QZ_JSF_LAYOUT(f) [](auto &io, auto &rec) { f(io, rec); }
// These checks stop the build when a field is added, dropped or resized without its size constant
// following. For the header the sum is 2+1+1+2+1+1+1+1+2+4 = 16. Only the total is compared, so
// swapping two fields of equal size still passes; the order has to be checked against the offset
// tables above.
static_assert(counted<qzsys_jstar_header>(QZ_JSF_LAYOUT(header_layout)) == kHeaderSize);
static_assert(counted<qzsys_jstar_channel>(QZ_JSF_LAYOUT(trace_header_layout)) == kTraceHeaderSize);
static_assert(counted<qzsys_jstar_sysinfo>(QZ_JSF_LAYOUT(system_info_layout)) == kSystemInfoFixed);
static_assert(counted<qzsys_jstar_timestamp>(QZ_JSF_LAYOUT(timestamp_layout)) == kTimestampSize);
static_assert(counted<qzsys_jstar_nmea>(QZ_JSF_LAYOUT(nmea_layout)) == kNmeaFixed);
static_assert(counted<qzsys_jstar_rollpitch>(QZ_JSF_LAYOUT(pitch_roll_layout)) == kPitchRollSize);
static_assert(counted<qzsys_jstar_pressure>(QZ_JSF_LAYOUT(pressure_layout)) == kPressureSize);
static_assert(counted<qzsys_jstar_dvl>(QZ_JSF_LAYOUT(dvl_layout)) == kDvlSize);

// Shared body of the encoders that return a length. It writes from out onward without a bounds
// check and returns the number of bytes written, which for these layouts equals the constant
// asserted above.
template <typename R, typename Layout>
std::size_t encode_with(Layout layout, const R &r, unsigned char *out) {
  Encode e(out);
  layout(e, r);
  return e.offset(out);
}

}  // namespace

// Needs kHeaderSize readable bytes at in. The start marker is stored like any other field and not
// compared here, so h is filled whatever the bytes hold.
void decode_header(const unsigned char *in, qzsys_jstar_header &h) {
  Decode d(in);
  header_layout(d, h);
}

void encode_header(const qzsys_jstar_header &h, unsigned char *out) {
  Encode e(out);
  header_layout(e, h);
}

// Needs kTraceHeaderSize readable bytes, starting after the message header. Members outside the
// layout, among them header, trace_size and trace_data, keep the values they had.
void decode_trace_header(const unsigned char *in, qzsys_jstar_channel &c) {
  Decode d(in);
  trace_header_layout(d, c);
}

// Writes kTraceHeaderSize bytes and nothing else; the message header and the samples are not
// included.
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
  // The memset below wipes the whole struct, so the members that do not come from this body are
  // saved first and put back after it. Without this the message header, the trace size and the
  // pointer to the sample buffer would be lost.
  const qzsys_jstar_header header = c.header;
  const uint32_t trace_size = c.trace_size;
  uint16_t *const trace_data = c.trace_data;
  // Clears values left from an earlier trace, so fields that have no counterpart in the older body
  // read as zero.
  std::memset(&c, 0, sizeof(c));
  c.header = header;
  // The result is laid out as a current trace header, so its type changes to match; this must come
  // after the header is restored, or the saved type would overwrite it.
  c.header.type = kSonarData;
  c.trace_size = trace_size;
  c.trace_data = trace_data;

  // From here fields are read at absolute offsets, so their order is free except that sampleFreq
  // needs sampleInterval. The highest byte touched is in[69].
  c.pingNum = qz::get_le<int32_t>(in + 4);
  // The target field is 16 bits wide, so only the low half of the count is kept: 4096 stays 4096.
  c.samples = static_cast<uint16_t>(qz::get_le<int32_t>(in + 12) & 0xffff);
  c.sampleInterval = qz::get_le<uint32_t>(in + 16);
  // The interval is in nanoseconds and the result is half the sampling rate: 20000 ns is 50000
  // samples per second and gives 25000. A zero interval gives 0 instead of dividing by zero.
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
  // Rescales from 60 steps per unit to 100. Multiplying first keeps the fraction: 5400 gives
  // 540000 / 60 = 9000, while 90 divided first would drop to 1 and yield 100 instead of 150.
  c.heading = static_cast<int16_t>(qz::get_le<int16_t>(in + 54) * 100 / 60);
  // The product is computed as int, so it cannot overflow, and the division truncates toward zero:
  // -61 becomes -6100 / 60 = -101.
  c.pitch = static_cast<int16_t>(qz::get_le<int16_t>(in + 56) * 100 / 60);
  c.roll = static_cast<int16_t>(qz::get_le<int16_t>(in + 58) * 100 / 60);
  c.temperature = qz::get_le<int16_t>(in + 68);
  // These four are fixed values, not read from the body, and must be set after the memset.
  c.idCode = 1;
  c.coordUnits = 2;
  c.timeBasis = 3;
  c.packetNum = 1;
}

// Returns false for a size out of range and leaves r untouched in that case. On success it fills
// the fixed fields, the text and its length, but not r.header.
bool decode_system_info(const unsigned char *body, std::size_t size, qzsys_jstar_sysinfo &r) {
  // The lower bound also protects the subtraction below, which is unsigned and would wrap to a
  // huge length for a short body.
  if (size < kSystemInfoFixed || size > kWorkBufferSize) return false;
  const std::size_t text = size - kSystemInfoFixed;  // at most 16364: fits the store's text
  Decode d(body);
  system_info_layout(d, r);
  r.sysinfosize = static_cast<int32_t>(text);
  std::memcpy(r.sysinfo, body + kSystemInfoFixed, text);
  // The terminator is not counted in sysinfosize. print_record prints this text with %s and
  // depends on it.
  r.sysinfo[text] = '\0';
  return true;
}

// A body longer than the 8 bytes is accepted and its tail ignored.
bool decode_timestamp(const unsigned char *body, std::size_t size, qzsys_jstar_timestamp &r) {
  if (size < kTimestampSize || size > kWorkBufferSize) return false;
  Decode d(body);
  timestamp_layout(d, r);
  return true;
}

// The sentence length is not stored, so the added terminator is what marks its end. A body of
// exactly kNmeaFixed bytes is valid and gives an empty string.
bool decode_nmea(const unsigned char *body, std::size_t size, qzsys_jstar_nmea &r) {
  if (size < kNmeaFixed || size >= kBoundedBodyLimit) return false;
  const std::size_t text = size - kNmeaFixed;
  Decode d(body);
  nmea_layout(d, r);
  std::memcpy(r.nmea, body + kNmeaFixed, text);
  r.nmea[text] = '\0';
  return true;
}

// The minimum is the full layout, so Decode stays inside the body; extra bytes are accepted but
// not read. The pressure and DVL decoders follow the same pattern with their own sizes.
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

// The whole body is text, so there is no minimum size and an empty body gives an empty string. The
// limit is strict because the terminator needs one more byte: the largest accepted body puts it at
// index kBoundedBodyLimit - 1.
bool decode_comment(const unsigned char *body, std::size_t size, qzsys_jstar_comment &r) {
  if (size >= kBoundedBodyLimit) return false;
  std::memcpy(r.comment, body, size);
  r.comment[size] = '\0';
  return true;
}

// Writes the 20 fixed bytes only. The returned count is the offset where the text belongs, which
// the caller appends.
std::size_t encode_system_info_fixed(const qzsys_jstar_sysinfo &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(system_info_layout), r, out);
}
std::size_t encode_timestamp(const qzsys_jstar_timestamp &r, unsigned char *out) {
  return encode_with(QZ_JSF_LAYOUT(timestamp_layout), r, out);
}
// As with system information, the sentence is left to the caller and starts at the returned
// offset, 12.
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

// Dumps a record by running the same layouts with Print as the visitor, so the trace lists fields
// in wire order. The kind decides which member of s is read.
void print_record(const qzsys_jstar &s, std::FILE *out) {
  Print p(out);
  p("kind", s.kind);
  p("subsystem", s.subsystem);
  // Prints one trace: message header, trace header, then trace_size, which no layout covers. The
  // samples themselves are not printed.
  const auto channel = [&](const char *label, const qzsys_jstar_channel &c) {
    std::fprintf(out, "dbg5     %s:\n", label);
    header_layout(p, c.header);
    trace_header_layout(p, c);
    p("trace_size", c.trace_size);
  };
  switch (s.kind) {
    case QZ_DATA_DATA:
    case QZ_DATA_SIDESCAN2:
      channel("port trace", s.sidescan_port);
      channel("starboard trace", s.sidescan_starboard);
      break;
    case QZ_DATA_SUBBOTTOM_SUBBOTTOM:
      channel("subbottom trace", s.subbottom);
      break;
    case QZ_DATA_HEADER:
      header_layout(p, s.sysinfo_record.header);
      system_info_layout(p, s.sysinfo_record);
      p("sysinfosize", s.sysinfo_record.sysinfosize);
      // Text lies outside the fixed layouts, so it is printed directly; this relies on the
      // terminator written by the decoder, as do the nmea and comment lines below.
      std::fprintf(out, "dbg5       sysinfo: %s\n", s.sysinfo_record.sysinfo);
      break;
    case QZ_DATA_ATTITUDE:
      header_layout(p, s.rollpitch_record.header);
      pitch_roll_layout(p, s.rollpitch_record);
      break;
    case QZ_DATA_CTD:
      header_layout(p, s.pressure_record.header);
      pressure_layout(p, s.pressure_record);
      break;
    case QZ_DATA_DVL:
      header_layout(p, s.dvl_record.header);
      dvl_layout(p, s.dvl_record);
      break;
    // The three sentence kinds share one record, so a single branch serves them all.
    case QZ_DATA_NMEA_RMC:
    case QZ_DATA_NMEA_DBT:
    case QZ_DATA_NMEA_DPT:
      header_layout(p, s.nmea_record.header);
      nmea_layout(p, s.nmea_record);
      std::fprintf(out, "dbg5       nmea: %s\n", s.nmea_record.nmea);
      break;
    case QZ_DATA_TIMESTAMP:
      header_layout(p, s.timestamp_record.header);
      timestamp_layout(p, s.timestamp_record);
      break;
    case QZ_DATA_COMMENT:
      header_layout(p, s.comment_record.header);
      std::fprintf(out, "dbg5       comment: %s\n", s.comment_record.comment);
      break;
    // Any other kind prints only the kind and subsystem lines above.
    default:
      break;
  }
}

}  // namespace qz::jsf
