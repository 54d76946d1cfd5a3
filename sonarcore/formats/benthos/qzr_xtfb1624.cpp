// Format 211: Benthos SIS-1624 sidescan in XTF files, read only. Each
// sidescan packet becomes one ping of its first two channels (port, then
// starboard); attitude packets feed the attitude and heading lists, and every
// ping's own fix (unless it is 0/0, no fix) feeds the navigation list that
// positions it.
//
// Packets refused with -9 (the next call reads on): a channel number past the
// six channel-information entries, a channel of more samples than the store
// holds, a channel whose samples run past its packet, a ping with a bad date.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabat/xtf_container.hpp"
#include "sonarcore/formats/benthos/qzsys_benthos.h"
#include "sonarcore/formats/benthos/qzsys_benthos_internal.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

namespace xtf = qz::xtf;

constexpr uint32_t kMaxSamples = QZSYS_BENTHOS_SAMPLES;
constexpr std::size_t kScratch = 16384;

struct Work {
  int kind;
  bool no_projection;  // projected file whose projection could not be made
  xtf::FileHeader header;
  xtf::Attitude attitude;
  xtf::PingHeader ping;
  xtf::ChannelHeader port;
  xtf::ChannelHeader stbd;
  uint16_t port_samples[kMaxSamples];
  uint16_t stbd_samples[kMaxSamples];
  unsigned char buffer[kScratch];
  qz::benthos::KeptDistances distances;
};

// kNoMemory: an attitude sample the lists could not keep.
enum class Got { kPing, kNext, kBad, kEnd, kNoMemory };

class Reader {
 public:
  Reader(int verbose, qz_io_descriptor &d, Work &w) : v_(verbose), d_(d), w_(w), fp_(d.qzfp) {}

  int read(int *error) {
    pos_ = d_.file_bytes_read;
    d_.file_record_pos = d_.file_bytes_read;
    *error = QZ_ERROR_NONE;
    const int status = packets(error);
    d_.file_bytes_read = pos_ > INT32_MAX ? INT32_MAX : static_cast<int>(pos_);
    return status;
  }

 private:
  static int fail(int *error, int e) {
    *error = e;
    return QZ_FAILURE;
  }

  bool read_bytes(void *to, std::size_t n) {
    const std::size_t got = xtf::read_buffered(fp_, to, n);
    pos_ += static_cast<long long>(got);
    return got == n;
  }

  bool discard(std::size_t n) {
    while (n > 0) {
      const std::size_t k = std::min(n, kScratch);
      if (!read_bytes(w_.buffer, k)) return false;
      n -= k;
    }
    return true;
  }

  // The rest of a packet of which `used` bytes are read, passed over.
  Got skip_rest(const xtf::PacketHeader &h, std::size_t used, Got after) {
    if (h.NumBytesThisRecord > used && !discard(h.NumBytesThisRecord - used)) return Got::kEnd;
    return after;
  }

  int packets(int *error) {
    // Nothing further is handed out once positions cannot be converted.
    if (w_.no_projection) return fail(error, QZ_ERROR_READ_EOF);
    if (d_.save_int[0] == 0) {
      if (!read_bytes(w_.buffer, xtf::kFileHeaderSize)) return fail(error, QZ_ERROR_READ_EOF);
      d_.save_int[0] = 1;
      xtf::decode_file_header(w_.buffer, w_.header);
      if (!xtf::setup_projection(v_, d_, w_.header)) {
        w_.no_projection = true;
        return fail(error, QZ_ERROR_BAD_PROJECTION);
      }
    }
    for (;;) {
      xtf::PacketHeader h{};
      long long skipped = 0;
      const bool found = xtf::find_packet(v_, fp_, h, w_.buffer, skipped);
      pos_ += skipped + (found ? static_cast<long long>(xtf::kPacketHeaderSize) : 0);
      if (!found) return fail(error, QZ_ERROR_READ_EOF);
      Got got = Got::kNext;
      const qz::FrameWatch watch("qzr_xtfb1624_rd_data", "record", pos_ - xtf::kPacketHeaderSize,
                                 [&] { return got == Got::kEnd; });
      if (xtf::is_attitude(h))
        got = attitude();
      else if (h.HeaderType == xtf::kTypeSidescan)
        got = sidescan(h);
      else
        got = skip_rest(h, xtf::kPacketHeaderSize, Got::kNext);
      switch (got) {
        case Got::kNext: continue;
        case Got::kPing: return QZ_SUCCESS;
        case Got::kBad: return fail(error, QZ_ERROR_UNINTELLIGIBLE);
        case Got::kEnd: return fail(error, QZ_ERROR_READ_EOF);
        case Got::kNoMemory: return fail(error, QZ_ERROR_NO_MEMORY);
      }
    }
  }

  Got attitude() {
    if (!read_bytes(w_.buffer + xtf::kPacketHeaderSize, xtf::kAttitudeSize - xtf::kPacketHeaderSize)) return Got::kEnd;
    xtf::decode_attitude(w_.buffer, w_.attitude);
    return xtf::keep_attitude(v_, d_, w_.attitude) ? Got::kNext : Got::kNoMemory;
  }

  Got sidescan(const xtf::PacketHeader &h) {
    w_.kind = QZ_DATA_DATA;
    if (!read_bytes(w_.buffer + xtf::kPacketHeaderSize, xtf::kPingHeaderSize - xtf::kPacketHeaderSize))
      return Got::kEnd;
    xtf::decode_ping_header(w_.buffer, w_.ping);
    std::size_t used = xtf::kPingHeaderSize;
    const int in_use = w_.header.NumberOfSonarChannels + w_.header.NumberOfBathymetryChannels;
    for (int side = 0; side < 2; side++) {
      if (!read_bytes(w_.buffer, xtf::kChannelHeaderSize)) return Got::kEnd;
      used += xtf::kChannelHeaderSize;
      xtf::ChannelHeader &c = side == 0 ? w_.port : w_.stbd;
      xtf::decode_channel_header(w_.buffer, c);
      if (c.TimeDuration == 0.0f && w_.ping.SoundVelocity > 0.0f)
        c.TimeDuration = c.SlantRange / w_.ping.SoundVelocity;
      // Past the file header's six entries: nothing to index, refuse the packet.
      if (c.ChannelNumber >= xtf::kChannelBlocks) return refuse(h, used);
      if (c.ChannelNumber >= in_use) return Got::kEnd;
      const uint64_t width = w_.header.ChanInfo[c.ChannelNumber].BytesPerSample;
      const uint64_t bytes = static_cast<uint64_t>(c.NumSamples) * width;
      if (c.NumSamples > kMaxSamples || used + bytes > h.NumBytesThisRecord) return refuse(h, used);
      uint16_t *out = side == 0 ? w_.port_samples : w_.stbd_samples;
      if (width == 2) {
        // Little-endian samples on a little-endian host: read in place.
        if (!read_bytes(out, static_cast<std::size_t>(bytes))) return Got::kEnd;
      } else if (width == 1) {
        if (!read_bytes(w_.buffer, static_cast<std::size_t>(bytes))) return Got::kEnd;
        std::copy_n(w_.buffer, c.NumSamples, out);
      } else {
        // Other widths are passed over; the channel keeps its last samples.
        if (!discard(static_cast<std::size_t>(bytes))) return Got::kEnd;
      }
      used += static_cast<std::size_t>(bytes);
    }
    // Further channel blocks are left to the packet search.
    return Got::kPing;
  }

  Got refuse(const xtf::PacketHeader &h, std::size_t used) {
    w_.kind = 0;
    if (v_ >= 1) std::fprintf(stderr, "Bad channel header in xtf sidescan packet - skip this record\n");
    return skip_rest(h, used, Got::kBad);
  }

  int v_;
  qz_io_descriptor &d_;
  Work &w_;
  std::FILE *fp_;
  long long pos_ = 0;
};

bool bad_time(const xtf::PingHeader &p) {
  return p.Year < 1970 || p.Year > 2100 || p.Month > 12 || p.Day > 31;
}

// Seconds from the ping to its fix; a fix hour well past the ping's is the day before.
double fix_offset(const xtf::PingHeader &p) {
  if (p.FixTimeHour == 0 && p.FixTimeMinute == 0 && p.FixTimeSecond == 0) return 0.0;
  double dt = (p.FixTimeHour - p.Hour) * 3600.0 + (p.FixTimeMinute - p.Minute) * 60.0 +
              (p.FixTimeSecond - p.Second) - p.HSeconds * 0.01;
  if (p.FixTimeHour - p.Hour > 1) dt -= 86400.0;
  return dt;
}

void fill_store(int verbose, qz_io_descriptor &d, const Work &w, qzsys_benthos &s, double time_d) {
  const xtf::FileHeader &fh = w.header;
  const xtf::PingHeader &p = w.ping;
  s.kind = w.kind;
  const int in_use = std::min(fh.NumberOfSonarChannels + fh.NumberOfBathymetryChannels, xtf::kChannelBlocks);
  for (int k = 0; k < in_use; k++) {
    if (fh.ChanInfo[k].TypeOfChannel != xtf::kChannelBathymetry) continue;
    s.OffsetX = fh.ChanInfo[k].OffsetX;
    s.OffsetY = fh.ChanInfo[k].OffsetY;
    s.OffsetZ = fh.ChanInfo[k].OffsetZ;
  }
  s.NavigationLatency = static_cast<float>(fh.NavigationLatency);
  s.NavOffsetY = fh.NavOffsetY;
  s.NavOffsetX = fh.NavOffsetX;
  s.NavOffsetZ = fh.NavOffsetZ;
  s.NavOffsetYaw = fh.NavOffsetYaw;
  s.MRUOffsetY = fh.MRUOffsetY;
  s.MRUOffsetX = fh.MRUOffsetX;
  s.MRUOffsetZ = fh.MRUOffsetZ;
  s.MRUOffsetPitch = fh.MRUOffsetPitch;
  s.MRUOffsetRoll = fh.MRUOffsetRoll;
  s.AttitudeTimeTag = p.AttitudeTimeTag;
  s.SensorHeading = p.SensorHeading;
  s.Heave = p.Heave;
  s.SensorRoll = p.SensorRoll;
  s.SensorPitch = p.SensorPitch;
  s.time_d = time_d;
  s.longitude = p.SensorXcoordinate;
  s.latitude = p.SensorYcoordinate;
  s.speed = p.SensorSpeed;
  int e = QZ_ERROR_NONE;
  if (d.nattitude > 1) {
    // The attitude list runs on the packets' own clock, which the ping's
    // AttitudeTimeTag shares.
    const double ta = p.AttitudeTimeTag * 0.001;
    qz_attint_interp(verbose, &d, ta, &s.heave, &s.roll, &s.pitch, &e);
    if (d.nheading > 0) qz_hedint_interp(verbose, &d, ta, &s.heading, &e);
    else s.heading = p.SensorHeading;
  } else {
    s.roll = p.SensorRoll;
    s.pitch = p.SensorPitch;
    s.heading = p.SensorHeading;
    s.heave = p.Heave;
  }
  if (d.nfix > 0) {
    qz_navint_interp(verbose, &d, time_d, s.heading, 0.0, &s.longitude, &s.latitude, &s.speed, &e);
    if (d.projection_active && d.pjptr != nullptr)
      qz_proj_forward(verbose, d.pjptr, s.longitude, s.latitude, &s.longitude, &s.latitude, &e);
  }
  s.SoundVelocity = p.SoundVelocity;
  s.sound_speed = p.ComputedSoundVelocity > 1000.0f ? p.ComputedSoundVelocity : 2.0f * p.SoundVelocity;
  s.Pressure = p.Pressure;
  s.SensorDepth = p.SensorDepth;
  s.beams_bath = 1;
  s.altitude = p.SensorPrimaryAltitude;
  s.TimeDelay = w.port.TimeDelay;
  s.TimeDuration = w.port.TimeDuration;
  s.SlantRange = w.port.SlantRange;
  s.GroundRange = w.port.GroundRange;
  s.Frequency = w.port.Frequency;
  s.port_initial_gain = w.port.InitialGainCode;
  s.port_gain = w.port.GainCode;
  s.stbd_initial_gain = w.stbd.InitialGainCode;
  s.stbd_gain = w.stbd.GainCode;
  s.bottom_time = p.SensorPrimaryAltitude / p.SoundVelocity;
  // The reader refused every channel of more samples than the arrays hold.
  s.port_count = static_cast<uint16_t>(w.port.NumSamples);
  s.stbd_count = static_cast<uint16_t>(w.stbd.NumSamples);
  std::memcpy(s.port_raw, w.port_samples, sizeof(uint16_t) * s.port_count);
  std::memcpy(s.stbd_raw, w.stbd_samples, sizeof(uint16_t) * s.stbd_count);
  s.pixels_ss = s.port_count + s.stbd_count;
  s.pixel_size = 0.0;
}

}  // namespace

extern "C" {

int qzr_alm_xtfb1624(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_alm_xtfb1624", sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(Work), &d.work_area, error);
  if (status != QZ_SUCCESS) return status;
  std::memset(d.work_area, 0, sizeof(Work));
  status = qzsys_benthos_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  if (status != QZ_SUCCESS) {
    int e = QZ_ERROR_NONE;
    qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e);
    return status;
  }
  d.save_int[0] = 0;
  d.save_value[0].d = 0.0;
  d.save_value[1].d = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzr_alm_xtfb1624", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_xtfb1624(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_dem_xtfb1624", sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e1);
  const int s2 = qzsys_benthos_deall(verbose, sonarcore_ptr, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_xtfb1624_rd_data(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_xtfb1624_rd_data", sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Reader reader(verbose, d, *static_cast<Work *>(d.work_area));
  return reader.read(error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_xtfb1624(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_xtfb1624";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = *static_cast<Work *>(d.work_area);
  const int status = qzr_xtfb1624_rd_data(verbose, sonarcore_ptr, error);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status != QZ_SUCCESS) return qz::trace::finish(verbose, kName, status, error);

  const xtf::PingHeader &p = w.ping;
  const int time_i[7] = {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.HSeconds * 10000};
  double time_d = 0.0;
  // A date the clock cannot take (month or day 0, hour 24...) is as bad as one out of range.
  const bool bad = bad_time(p) || qz_get_time(verbose, time_i, &time_d) != QZ_SUCCESS;
  if (bad) {
    if (verbose >= 1) std::fprintf(stderr, "Bad time from XTF in ping header\n");
    w.kind = 0;
  }
  // The fix is offered even from a ping with a bad time, as the recorder wrote it.
  double lon = p.SensorXcoordinate, lat = p.SensorYcoordinate;
  int e = QZ_ERROR_NONE;
  if (d.projection_active && d.pjptr != nullptr) qz_proj_inverse(verbose, d.pjptr, lon, lat, &lon, &lat, &e);
  // A fix the list cannot keep fails the ping: later pings would be placed
  // without it.
  if (!bad && xtf::has_position(p) &&
      qz_navint_add(verbose, &d, time_d + fix_offset(p), lon, lat, error) != QZ_SUCCESS) {
    d.new_error = *error;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (bad) {
    d.new_kind = w.kind;
    d.new_error = *error = QZ_ERROR_UNINTELLIGIBLE;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (store_ptr == nullptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  auto &s = *static_cast<qzsys_benthos *>(store_ptr);
  fill_store(verbose, d, w, s, time_d);
  const int made = qz::benthos::makess_kept(verbose, sonarcore_ptr, s, &d.save_value[0].d, &d.save_value[1].d,
                                            w.distances, error);
  return qz::trace::finish(verbose, kName, made, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
