// Format 88 towed sidescan (3000) and subbottom (3001) records with their
// channel, sidescan and trace headers, and the vehicle record (3100).
//
// 3000: msec_timestamp i32, ping_number u32, number_channels i32,
//       total_bytes i32, data_format i32, 12 reserved bytes, then two
//       channels (64-byte header and its samples each), then the two 80-byte
//       sidescan headers.
// 3001: the same five fields and reserved bytes, one channel, then the
//       240-byte trace header.
// Channel header: number, type, data_type, polarity, bytespersample (u8
//       each), reserved1[3], number_samples u32, start_time u32,
//       sample_interval u32, range f32, voltage f32, name[16],
//       reserved2[20]; then number_samples samples of bytespersample bytes
//       (1, 2 or 4; a 4-byte sample is two 16-bit values).
// 3100: msec_timestamp i32, number_frames i32 (at most 25), frame_size i32,
//       data_format i32 (0 navigation, 1 environmental), reserved[16], then
//       number_frames frames of 128 bytes.
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

constexpr std::size_t kChannelHeader = 64;
constexpr std::size_t kSsHeader = 80;
constexpr std::size_t kSegyHeader = 240;
// Encoded size of one vehicle frame, navigation or environmental. The reader tests the remaining
// bytes against this constant and not against the frame_size stored in the record.
constexpr std::size_t kFrameBytes = 128;

// Decode, Encode and Print all walk this list, so its order is the byte order of the 64-byte
// channel header: 5 single bytes, 3 reserved, 12 for the three integers, 8 for the two floats, 16
// for the name and 20 reserved.
template <typename Walk, typename V>
void channel_fields(Walk &&io, V &v) {
  io("number", v.number);
  io("type", v.type);
  io("data_type", v.data_type);
  io("polarity", v.polarity);
  io("bytespersample", v.bytespersample);
  io("reserved1", v.reserved1);
  io("number_samples", v.number_samples);
  io("start_time", v.start_time);
  io("sample_interval", v.sample_interval);
  io("range", v.range);
  io("voltage", v.voltage);
  io("name", v.name);
  io("reserved2", v.reserved2);
}

// Byte order of the 80-byte sidescan header, shared by reading, writing and dumping. The writer's
// length counts 80 bytes for it, so the fields here must keep adding up to that.
template <typename Walk, typename V>
void ssheader_fields(Walk &&io, V &v) {
  io("subsystem", v.subsystem);
  io("channelNum", v.channelNum);
  io("pingNum", v.pingNum);
  io("packetNum", v.packetNum);
  io("trigSource", v.trigSource);
  io("samples", v.samples);
  io("sampleInterval", v.sampleInterval);
  io("startDepth", v.startDepth);
  io("weightingFactor", v.weightingFactor);
  io("ADCGain", v.ADCGain);
  io("ADCMax", v.ADCMax);
  io("rangeSetting", v.rangeSetting);
  io("pulseID", v.pulseID);
  io("markNumber", v.markNumber);
  io("dataFormat", v.dataFormat);
  io("reserved", v.reserved);
  io("millisecondsToday", v.millisecondsToday);
  io("year", v.year);
  io("day", v.day);
  io("hour", v.hour);
  io("minute", v.minute);
  io("second", v.second);
  io("heading", v.heading);
  io("pitch", v.pitch);
  io("roll", v.roll);
  io("heave", v.heave);
  io("yaw", v.yaw);
  io("depth", v.depth);
  io("temperature", v.temperature);
  io("reserved2", v.reserved2);
  io("longitude", v.longitude);
  io("latitude", v.latitude);
}

// Byte order of the 240-byte trace header. The unused fields are walked as well, because dropping
// one would shift every field after it and would lose its bytes when a record is read and written
// again.
template <typename Walk, typename V>
void segyheader_fields(Walk &&io, V &v) {
  io("sequenceNumber", v.sequenceNumber);
  io("startDepth", v.startDepth);
  io("pingNum", v.pingNum);
  io("channelNum", v.channelNum);
  io("unused1", v.unused1);
  io("traceIDCode", v.traceIDCode);
  io("unused2", v.unused2);
  io("dataFormat", v.dataFormat);
  io("NMEAantennaeR", v.NMEAantennaeR);
  io("NMEAantennaeO", v.NMEAantennaeO);
  io("RS232", v.RS232);
  io("sourceCoordX", v.sourceCoordX);
  io("sourceCoordY", v.sourceCoordY);
  io("groupCoordX", v.groupCoordX);
  io("groupCoordY", v.groupCoordY);
  io("coordUnits", v.coordUnits);
  io("annotation", v.annotation);
  io("samples", v.samples);
  io("sampleInterval", v.sampleInterval);
  io("ADCGain", v.ADCGain);
  io("pulsePower", v.pulsePower);
  io("correlated", v.correlated);
  io("startFreq", v.startFreq);
  io("endFreq", v.endFreq);
  io("sweepLength", v.sweepLength);
  io("unused7", v.unused7);
  io("aliasFreq", v.aliasFreq);
  io("pulseID", v.pulseID);
  io("unused8", v.unused8);
  io("year", v.year);
  io("day", v.day);
  io("hour", v.hour);
  io("minute", v.minute);
  io("second", v.second);
  io("timeBasis", v.timeBasis);
  io("weightingFactor", v.weightingFactor);
  io("unused9", v.unused9);
  io("heading", v.heading);
  io("pitch", v.pitch);
  io("roll", v.roll);
  io("temperature", v.temperature);
  io("heaveCompensation", v.heaveCompensation);
  io("trigSource", v.trigSource);
  io("markNumber", v.markNumber);
  io("NMEAHour", v.NMEAHour);
  io("NMEAMinutes", v.NMEAMinutes);
  io("NMEASeconds", v.NMEASeconds);
  io("NMEACourse", v.NMEACourse);
  io("NMEASpeed", v.NMEASpeed);
  io("NMEADay", v.NMEADay);
  io("NMEAYear", v.NMEAYear);
  io("millisecondsToday", v.millisecondsToday);
  io("ADCMax", v.ADCMax);
  io("calConst", v.calConst);
  io("vehicleID", v.vehicleID);
  io("softwareVersion", v.softwareVersion);
  io("sphericalCorrection", v.sphericalCorrection);
  io("packetNum", v.packetNum);
  io("ADCDecimation", v.ADCDecimation);
  io("decimation", v.decimation);
  io("unuseda", v.unuseda);
}

// The five leading fields shared by records 3000 and 3001, 20 bytes in all. The 12 reserved bytes
// that follow are not part of the walk, so readers must skip them and writers must put zeros
// before the first channel.
template <typename Walk, typename V>
void record_fields(Walk &&io, V &v) {
  io("msec_timestamp", v.msec_timestamp);
  io("ping_number", v.ping_number);
  io("number_channels", v.number_channels);
  io("total_bytes", v.total_bytes);
  io("data_format", v.data_format);
}

// Start of both kinds of vehicle frame. The time is walked member by member in stored order, with
// the seconds ahead of the hours and minutes.
template <typename Walk, typename F>
void frame_head(Walk &&io, F &f) {
  io("packet_size", f.packet_size);
  io("version", f.version);
  io("offset", f.offset);
  io("data_type", f.data_type);
  io("data_size", f.data_size);
  io("s7kTime.Year", f.s7kTime.year);
  io("s7kTime.Day", f.s7kTime.day);
  io("s7kTime.Seconds", f.s7kTime.seconds);
  io("s7kTime.Hours", f.s7kTime.hours);
  io("s7kTime.Minutes", f.s7kTime.minutes);
  io("checksum", f.checksum);
}

// Passes io on as an lvalue, so the same walker carries on after the common head and a decoder or
// encoder continues at the next byte. The head and these fields together must fill the 128 bytes
// of a frame.
template <typename Walk, typename F>
void nav_frame(Walk &&io, F &f) {
  frame_head(io, f);
  io("timedelay", f.timedelay);
  io("quality", f.quality);
  io("latitude", f.latitude);
  io("longitude", f.longitude);
  io("speed", f.speed);
  io("depth", f.depth);
  io("altitude", f.altitude);
  io("roll", f.roll);
  io("pitch", f.pitch);
  io("yaw", f.yaw);
  io("northing_rate", f.northing_rate);
  io("easting_rate", f.easting_rate);
  io("depth_rate", f.depth_rate);
  io("altitude_rate", f.altitude_rate);
  io("roll_rate", f.roll_rate);
  io("pitch_rate", f.pitch_rate);
  io("yaw_rate", f.yaw_rate);
  io("position_time", f.position_time);
  io("depth_time", f.depth_time);
}

// The environmental counterpart of nav_frame, with the same head and the same 128-byte total. The
// data_format of the record, not anything in the frame, decides which of the two is used.
template <typename Walk, typename F>
void env_frame(Walk &&io, F &f) {
  frame_head(io, f);
  io("reserved1", f.reserved1);
  io("quality", f.quality);
  io("sound_speed", f.sound_speed);
  io("conductivity", f.conductivity);
  io("temperature", f.temperature);
  io("pressure", f.pressure);
  io("salinity", f.salinity);
  io("ctd_time", f.ctd_time);
  io("temperature_time", f.temperature_time);
  io("surface_pressure", f.surface_pressure);
  io("temperature_counts", f.temperature_counts);
  io("conductivity_frequency", f.conductivity_frequency);
  io("pressure_counts", f.pressure_counts);
  io("pressure_comp_voltage", f.pressure_comp_voltage);
  io("sensor_time_sec", f.sensor_time_sec);
  io("sensor_time_nsec", f.sensor_time_nsec);
  io("sensor1", f.sensor1);
  io("sensor2", f.sensor2);
  io("sensor3", f.sensor3);
  io("sensor4", f.sensor4);
  io("sensor5", f.sensor5);
  io("sensor6", f.sensor6);
  io("sensor7", f.sensor7);
  io("sensor8", f.sensor8);
  io("reserved2", f.reserved2);
}

// Widths such as 0, 3 or 8 are refused. The reader rejects the record for them, while
// write_channel leaves out the samples.
bool decodable_width(unsigned w) {
  return w == 1 || w == 2 || w == 4;
}

// Widening the first factor makes the product a size_t. With a 64-bit size_t, 4 bytes times
// 1073741824 samples gives 4294967296, which 32-bit arithmetic would wrap to 0.
std::size_t sample_bytes(const qzsys_reson7k_fsdwchannel &ch) {
  return std::size_t{ch.bytespersample} * ch.number_samples;
}

// One channel and its samples. A sample width the format does not have
// leaves the record unintelligible; the extent is checked before the
// buffer grows.
bool read_channel(int verbose, qz::r7k::Cursor &c, qzsys_reson7k_fsdwchannel &ch, bool &no_memory, int *error) {
  // The header has to be decoded first, since the width and sample count tested next come from it.
  channel_fields(Decode{c}, ch);
  if (!decodable_width(ch.bytespersample) || !c.fits(ch.number_samples, ch.bytespersample)) return false;
  const std::size_t bytes = sample_bytes(ch);
  // The sample buffer belongs to the channel and is reused from record to record; it only grows.
  // With 4000 bytes held, 1000 samples of 2 bytes need 2000 and cause no allocation. A negative
  // data_alloc counts as no buffer.
  if (ch.data_alloc < 0 || static_cast<std::size_t>(ch.data_alloc) < bytes) {
    // data_alloc is an int, so a larger byte count could not be recorded and is handled like a
    // failed allocation.
    if (bytes > INT32_MAX || QZ_REALLOCD(verbose, bytes, &ch.data, error) != QZ_SUCCESS) {
      // Zero capacity makes channel_writable refuse this channel as long as its header still
      // claims samples.
      ch.data_alloc = 0;
      // Returning false alone would look like a malformed record. The flag lets the caller report
      // lack of memory once read_record has returned.
      no_memory = true;
      return false;
    }
    ch.data_alloc = static_cast<int>(bytes);
  }
  c.bytes(ch.data, bytes);
  return true;
}

// Emits the header and then the samples from the channel's own buffer. It does not test the
// capacity itself, so callers must have passed the channel through channel_writable first.
template <typename W>
void write_channel(W &w, const qzsys_reson7k_fsdwchannel &ch) {
  channel_fields(Encode{w}, ch);
  if (decodable_width(ch.bytespersample)) put_array(w, ch.data, sample_bytes(ch));
}

// True when the buffer holds at least as many bytes as the header claims. This catches a header
// that was changed without its samples; a channel with no samples and no buffer passes, as 0 <= 0.
bool channel_writable(const qzsys_reson7k_fsdwchannel &ch) {
  return ch.data_alloc >= 0 && sample_bytes(ch) <= static_cast<std::size_t>(ch.data_alloc);
}

// Record time of a towed sonar header: day-of-year time with the
// millisecond of millisecondsToday.
template <typename H>
double header_time(const H &h, int time_i[7]) {
  // The five entries are year, day of year, minute of the day, second and microsecond. For
  // 13:05:23.456 the minute is 60 * 13 + 5 = 785, and millisecondsToday 47123456 leaves 456,
  // giving 456000 microseconds. The cast to unsigned keeps the remainder from being negative.
  const int time_j[5] = {h.year, h.day, 60 * h.hour + h.minute, h.second,
                         static_cast<int>(static_cast<uint32_t>(h.millisecondsToday) % 1000) * 1000};
  int t[7];
  double time_d = 0.0;
  // The day-of-year time becomes a calendar time, then seconds, and the caller's time_i is derived
  // back from those seconds. That way the array and the returned value describe the same instant.
  qz_get_itime(0, time_j, t);
  qz_get_time(0, t, &time_d);
  qz_get_date(0, time_d, time_i);
  return time_d;
}

// Shared by the low and high sidescan readers, which differ only in the target structure, the data
// kind and the band number. The band and the time reach the store only after a successful read.
int read_fsdwss(int verbose, const unsigned char *buffer, qzsys_reson7k *store, qzsys_reson7k_fsdwss &v, int kind,
                int band, int *error) {
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, kind,
      [&](qz::r7k::Cursor &c) {
        record_fields(Decode{c}, v);
        c.skip(12);
        // Every channel of the array is read, whatever number_channels says, and all channels come
        // before the first sidescan header. The walk stops at the first bad channel, because the
        // position of what follows depends on its sample count.
        for (auto &ch : v.channel)
          if (!read_channel(verbose, c, ch, no_memory, error)) return false;
        for (auto &h : v.ssheader) ssheader_fields(Decode{c}, h);
        return true;
      },
      error);
  // Set after read_record has returned, so that it replaces the error reported for a rejected
  // record.
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (status == QZ_SUCCESS) {
    store->sidescan_band = band;
    // The record time is taken from the second sidescan header, not from the first and not from
    // the record header.
    store->time_d = header_time(v.ssheader[1], store->time_i);
  }
  if (verbose >= 2) qzsys_reson7k_print_fsdwss(verbose, &v, error);
  return status;
}

int write_fsdwss(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k_fsdwss &v, int *size,
                 int *error) {
  if (verbose >= 2) qzsys_reson7k_print_fsdwss(verbose, &v, error);
  // A channel whose buffer is too small is presented as having no room at all: 2000 bytes of
  // samples in a 1000-byte buffer become a request for 2000 with 0 available. This runs before
  // anything is encoded, so write_channel does not read past the buffer.
  for (const auto &ch : v.channel)
    if (!room_for(sample_bytes(ch), channel_writable(ch) ? sample_bytes(ch) : 0, size, error)) return QZ_FAILURE;
  // The 100 is the 64-byte record header, 32 bytes of leading fields and the 4-byte checksum; the
  // 144 is a channel header plus a sidescan header, 64 + 80. Two channels of 1000 two-byte samples
  // give 100 + 288 + 4000 = 4388. The body always writes both channels, so the length matches it
  // only when number_channels is 2.
  const std::size_t length = 100 + static_cast<std::size_t>(static_cast<uint32_t>(v.number_channels)) * 144 +
                             sample_bytes(v.channel[0]) + sample_bytes(v.channel[1]);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        record_fields(Encode{w}, v);
        w.zeros(12);
        for (const auto &ch : v.channel) write_channel(w, ch);
        for (const auto &h : v.ssheader) ssheader_fields(Encode{w}, h);
      },
      size, error);
}

void print_fields_of(const char *prefix, const qzsys_reson7k_fsdwss &v) {
  record_fields(Print{prefix}, v);
}

}  // namespace

extern "C" {

int qzr_reson7kr_rd_fsdwsslo(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  return read_fsdwss(verbose, buffer, store, store->fsdwsslo, QZ_DATA_SIDESCAN2, 0, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_fsdwsshi(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  return read_fsdwss(verbose, buffer, store, store->fsdwsshi, QZ_DATA_SIDESCAN3, 1, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_fsdwsslo(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                             int *error) try {
  return write_fsdwss(verbose, bufferalloc, bufferptr, store->fsdwsslo, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_fsdwsshi(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                             int *error) try {
  return write_fsdwss(verbose, bufferalloc, bufferptr, store->fsdwsshi, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_fsdwsb(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->fsdwsb;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_SUBBOTTOM_SUBBOTTOM,
      [&](qz::r7k::Cursor &c) {
        record_fields(Decode{c}, v);
        c.skip(12);
        if (!read_channel(verbose, c, v.channel, no_memory, error)) return false;
        segyheader_fields(Decode{c}, v.segyheader);
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (status == QZ_SUCCESS) store->time_d = header_time(v.segyheader, store->time_i);
  if (verbose >= 2) qzsys_reson7k_print_fsdwsb(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_fsdwsb(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                           int *error) try {
  auto &v = store->fsdwsb;
  if (verbose >= 2) qzsys_reson7k_print_fsdwsb(verbose, &v, error);
  // Same test as for sidescan: the sample buffer must cover the claimed samples before the encoder
  // copies from it.
  if (!room_for(sample_bytes(v.channel), channel_writable(v.channel) ? sample_bytes(v.channel) : 0, size, error))
    return QZ_FAILURE;
  // Here 304 is the channel header plus the trace header, 64 + 240. One channel of 1000 two-byte
  // samples gives 100 + 304 + 2000 = 2404. A single channel is written, so number_channels must be
  // 1 for the length to match.
  const std::size_t length =
      100 + static_cast<std::size_t>(static_cast<uint32_t>(v.number_channels)) * (304 + sample_bytes(v.channel));
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        record_fields(Encode{w}, v);
        w.zeros(12);
        write_channel(w, v.channel);
        segyheader_fields(Encode{w}, v.segyheader);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_bluefin(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->bluefin;
  int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_NAV2,
      [&](qz::r7k::Cursor &c) {
        c >> v.msec_timestamp >> v.number_frames >> v.frame_size >> v.data_format;
        c.bytes(v.reserved, sizeof(v.reserved));
        // Tested before any frame is decoded, because the loop below takes everything that is not
        // 0 as environmental.
        if (v.data_format != 0 && v.data_format != 1) return false;
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        // The limit protects the fixed frame arrays, and a full record of 25 frames needs 3200
        // bytes. The count is zeroed on refusal so that the dump below shows no frames.
        if (v.number_frames < 0 || v.number_frames > QZSYS_RESON7K_BLUEFIN_FRAMES ||
            !c.fits(static_cast<std::size_t>(v.number_frames), kFrameBytes)) {
          v.number_frames = 0;
          return false;
        }
        for (int i = 0; i < v.number_frames; ++i) {
          if (v.data_format == 0)
            nav_frame(Decode{c}, v.nav[i]);
          else
            env_frame(Decode{c}, v.env[i]);
        }
        return true;
      },
      error);
  if (status == QZ_SUCCESS) {
    // set_time_from_header takes a whole record header, so the first frame's time is wrapped in an
    // empty one. The record is thus timed by its first frame, and its kind follows the data
    // format: navigation or sound speed.
    qzsys_reson7k_header frame_time{};
    frame_time._7ktime = v.data_format == 0 ? v.nav[0].s7kTime : v.env[0].s7kTime;
    store->kind = v.data_format == 0 ? QZ_DATA_NAV2 : QZ_DATA_SSV;
    set_time_from_header(frame_time, store->time_i, &store->time_d);
  }
  if (verbose >= 2) qzsys_reson7k_print_bluefin(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_bluefin(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                            int *error) try {
  auto &v = store->bluefin;
  if (verbose >= 2) qzsys_reson7k_print_bluefin(verbose, &v, error);
  if (v.number_frames < 0 ||
      !room_for(static_cast<std::size_t>(v.number_frames), QZSYS_RESON7K_BLUEFIN_FRAMES, size, error))
    return QZ_FAILURE;
  // The test above has ruled out negative counts, so the cast keeps the value.
  const auto frames = static_cast<std::size_t>(v.number_frames);
  // The length uses the stored frame_size, while the walks produce 128 bytes a frame, so
  // frame_size must be 128 for the two to match. Three frames then give 100 + 384 = 484 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header,
      100 + frames * static_cast<std::size_t>(static_cast<uint32_t>(v.frame_size)),
      [&](auto &w) {
        w.write(v.msec_timestamp);
        w.write(v.number_frames);
        w.write(v.frame_size);
        w.write(v.data_format);
        w.bytes(v.reserved, sizeof(v.reserved));
        for (std::size_t i = 0; i < frames; ++i) {
          // The writer does not check the format beforehand, so both values are tested here and
          // another format writes no frames.
          if (v.data_format == 0)
            nav_frame(Encode{w}, v.nav[i]);
          else if (v.data_format == 1)
            env_frame(Encode{w}, v.env[i]);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- dumps ------------------------------------------------------------------

int qzsys_reson7k_print_fsdwchannel(int verbose, int data_format, const qzsys_reson7k_fsdwchannel *v, int *error) {
  const char *prefix = verbose >= 2 ? "dbg2  " : "  ";
  channel_fields(Print{prefix}, *v);
  // The bound for the loop is the allocated size, with a negative value taken as 0, so a sample
  // count larger than the buffer cannot lead the dump past its end.
  const std::size_t held = v->data_alloc > 0 ? static_cast<std::size_t>(v->data_alloc) : 0;
  for (uint32_t i = 0; i < v->number_samples && v->data != nullptr; ++i) {
    // data_format, not bytespersample, decides how the bytes are shown. Format 1 is a pair of
    // signed 16-bit values: a 10-byte buffer shows samples 0 and 1, and stops at sample 2, which
    // would need 12 bytes.
    if (data_format == 1 && 4 * (std::size_t{i} + 1) <= held) {
      const auto *s = reinterpret_cast<const int16_t *>(v->data);
      std::fprintf(stderr, "%s     sample[%u]: %d %d\n", prefix, i, s[2 * i], s[2 * i + 1]);
    } else if (data_format >= 0 && data_format <= 4 && data_format != 1 && 2 * (std::size_t{i} + 1) <= held) {
      const auto *s = reinterpret_cast<const uint16_t *>(v->data);
      std::fprintf(stderr, "%s     sample[%u]: %u\n", prefix, i, s[i]);
    } else {
      break;
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_fsdwssheader(int verbose, const qzsys_reson7k_fsdwssheader *v, int *error) {
  ssheader_fields(Print{verbose >= 2 ? "dbg2  " : "  "}, *v);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_fsdwsegyheader(int verbose, const qzsys_reson7k_fsdwsegyheader *v, int *error) {
  segyheader_fields(Print{verbose >= 2 ? "dbg2  " : "  "}, *v);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_fsdwss(int verbose, const qzsys_reson7k_fsdwss *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_fsdwss";
  const char *prefix = print_open(verbose, func, "fsdwss", v, v->header);
  print_fields_of(prefix, *v);
  // Limited by the two array elements as well as by the stored count, so a count of 5 shows two
  // channels and a negative one shows none.
  for (int i = 0; i < 2 && i < v->number_channels; ++i) {
    qzsys_reson7k_print_fsdwchannel(verbose, v->data_format, &v->channel[i], error);
    qzsys_reson7k_print_fsdwssheader(verbose, &v->ssheader[i], error);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_fsdwsb(int verbose, const qzsys_reson7k_fsdwsb *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_fsdwsb";
  const char *prefix = print_open(verbose, func, "fsdwsb", v, v->header);
  record_fields(Print{prefix}, *v);
  qzsys_reson7k_print_fsdwchannel(verbose, v->data_format, &v->channel, error);
  qzsys_reson7k_print_fsdwsegyheader(verbose, &v->segyheader, error);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_bluefin(int verbose, const qzsys_reson7k_bluefin *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_bluefin";
  const Print print{print_open(verbose, func, "bluefin", v, v->header)};
  print("msec_timestamp", v->msec_timestamp);
  print("number_frames", v->number_frames);
  print("frame_size", v->frame_size);
  print("data_format", v->data_format);
  for (int i = 0; i < 16; ++i) std::fprintf(stderr, "%s     reserved[%d]: %d\n", print.prefix, i, v->reserved[i]);
  // Caps the count at the array size for a structure filled in by other means than the reader; a
  // negative count simply gives no iterations.
  const int n = v->number_frames < QZSYS_RESON7K_BLUEFIN_FRAMES ? v->number_frames : QZSYS_RESON7K_BLUEFIN_FRAMES;
  for (int i = 0; i < n; ++i) {
    char label[48];
    // Acts as a walker for the same frame lists the reader uses, adding the frame to each name, as
    // in nav[3].latitude. The longest label, env[24].conductivity_frequency, has 30 characters and
    // fits the 48-byte buffer. The value is a generic parameter because the fields differ in type.
    const auto frame_print = [&](const char *name, const auto &value) {
      std::snprintf(label, sizeof(label), "%s[%d].%s", v->data_format == 0 ? "nav" : "env", i, name);
      print(label, value);
    };
    // A format other than 0 or 1 shows the leading fields but no frames.
    if (v->data_format == 0) nav_frame(frame_print, v->nav[i]);
    if (v->data_format == 1) env_frame(frame_print, v->env[i]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
