// Format 84: SeaBat 81xx pings in XTF files, read only. Bathymetry packets
// carry the sonar's big-endian range record; the latest sidescan packet and
// the attitude packets are joined to each ping.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabat/qzr_seabat.h"
#include "sonarcore/formats/seabat/qzsys_reson8k.h"
#include "sonarcore/formats/seabat/xtf_container.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Port samples are stored outward from the ship: the file has them inward.
__attribute__((target_clones("avx2", "default"))) void reverse_samples(const uint16_t *__restrict in, int n,
                                                                       uint16_t *__restrict out) {
  // The first output sample is the last one read: 7, 8, 9 in the file become 9, 8, 7. The two
  // arrays must not overlap.
  for (int j = 0; j < n; j++) out[j] = in[n - 1 - j];
}

namespace xtf = qz::xtf;

constexpr double kDegToRad = 0.01745329251994329577;
constexpr double kInlineLimit = 1.0e9;  // largest roll the inline sine takes

// What every beam of a ping shares, and a beam's position from the sine and
// cosine of its roll (the direction cosines are set out in translate).
struct BeamFrame {
  // Index of the beam whose roll angle is 90 plus the ship's roll; beams before it get larger
  // angles, beams after it smaller ones.
  int half;
  double spacing, roll, sp, cp, to_range, offset_z, heave;

  // Degrees, with 90 pointing straight down at zero pitch. With half 50, spacing 1.5 and no ship
  // roll, beam 0 is at 165, beam 50 at 90 and beam 100 at 15.
  double roll_of(int i) const { return (half - i) * spacing + 90.0 + roll; }

  void place(double sr, double cr, uint16_t range, double &bath, double &across, double &along) const {
    // The clamp and the max below keep rounding from giving the square root a negative argument.
    const double down = std::clamp(cp * sr, -1.0, 1.0);
    const double sin_t = std::sqrt(std::max(0.0, 1.0 - down * down));
    // Slant range. For roll 150 at zero pitch and a slant range of 50, down is 0.5, so the beam
    // lies 25 deep before heave and offset, and about -43.3 across.
    const double rr = to_range * range;
    // Straight down the azimuth is taken as 0.
    const bool vertical = sin_t < 1.0e-5;
    across = rr * (vertical ? sin_t : cr);
    along = rr * (vertical ? 0.0 : sp * sr);
    bath = rr * down - heave + offset_z;
  }
};

// Every beam through the inline sine, branch-free so that it vectorises; a
// roll too large for it is placed again by the caller.
__attribute__((target_clones("avx2", "default"))) void beam_geometry(const BeamFrame &f, int n,
                                                                    const uint16_t *__restrict range,
                                                                    double *__restrict bath, double *__restrict across,
                                                                    double *__restrict along) {
  // Working from a local copy means that stores to the output arrays cannot alter the frame during
  // the loop.
  const BeamFrame g = f;
  for (int i = 0; i < n; i++) {
    const double roll = g.roll_of(i);
    double sr = 0.0, cr = 1.0;
    // The comparison is false for a NaN as well, so such a beam is also computed as roll 0 here, a
    // placeholder until translate places it again.
    qz::geo::sincos_deg(std::fabs(roll) < kInlineLimit ? roll : 0.0, sr, cr);
    g.place(sr, cr, range[i], bath[i], across[i], along[i]);
  }
}

// Also the step size for discarded data, and the limit for one channel's samples read through the
// buffer.
constexpr std::size_t kBufferSize = 16384;
// The ping header is decoded before the packet body overwrites it in the buffer, so only the body
// has to fit: the limit is the header size on top of a full buffer.
constexpr uint32_t kMaxBathyPacket = xtf::kPingHeaderSize + kBufferSize;
constexpr int kMaxBeams = QZSYS_RESON8K_MAXBEAMS;
constexpr int kMaxSamples = QZSYS_RESON8K_MAXRAWPIXELS;
// Last valid index into the file header's channel table; channel numbers from the file are tested
// against it before they index.
constexpr uint16_t kHighestChannel = xtf::kChannelBlocks - 1;

// One sonar record in host byte order, filled by decode_seabat from either of two layouts. Fields
// that the shorter layout lacks are zero after it is decoded, except projector_type, which is
// carried over.
struct SeabatRecord {
  uint8_t packet_type, packet_subtype;
  uint16_t latency;
  int32_t Seconds, Millisecs, ping_number, sonar_id;
  uint16_t sonar_model, frequency, velocity, sample_rate, ping_rate, range_set, power, gain, extra_word;
  uint8_t tvg_spread, tvg_absorp, projector_type, projector_beam_width;
  uint16_t beam_width_num, beam_width_denom;
  int16_t projector_angle;
  uint16_t min_range, max_range, min_depth, max_depth;
  uint8_t filters_active;
  uint8_t spare[3];
  int16_t temperature;
  int16_t beam_count;
  uint16_t range[kMaxBeams];
  // Two beams share a byte, so an odd beam count uses half of its last byte.
  uint8_t quality[(kMaxBeams + 1) / 2 + 1];
  uint16_t intensity[kMaxBeams];
};

// Reader state that outlasts a single call: the file header, the latest attitude and the latest
// sidescan stay here until newer packets replace them. It is cleared with memset, so members must
// remain plain data for which all-zero bytes are a valid start.
struct Work {
  int kind;
  bool no_projection;  // projected file whose projection could not be made
  xtf::FileHeader header;
  xtf::Attitude attitude;
  xtf::PingHeader bathy;
  SeabatRecord seabat;
  xtf::PingHeader sidescan;
  xtf::ChannelHeader port;
  uint16_t port_num;  // samples kept of the port channel
  uint16_t port_samples[kMaxSamples];
  xtf::ChannelHeader stbd;
  uint16_t stbd_num;
  uint16_t stbd_samples[kMaxSamples];
  char comment[QZSYS_RESON8K_COMMENT_LENGTH];
  unsigned char buffer[kBufferSize];  // the one packet buffer
};

// kNoMemory: an attitude sample the lists could not keep.
enum class Got { kPing, kNext, kBad, kEnd, kNoMemory };

// Reads `n` bytes and counts them; false when the data ends first.
bool read_bytes(std::FILE *fp, void *to, std::size_t n, long long &pos) {
  const std::size_t got = xtf::read_buffered(fp, to, n);
  // A short read is counted too, so the position matches what was really taken from the stream.
  pos += static_cast<long long>(got);
  return got == n;
}

bool discard(std::FILE *fp, std::size_t n, unsigned char *buffer, long long &pos) {
  // Skipping goes through the buffer in pieces: 40000 bytes are read as 16384, 16384 and 7232.
  // Whatever the buffer held is lost, so it must have been decoded beforehand.
  while (n > 0) {
    const std::size_t k = n < kBufferSize ? n : kBufferSize;
    if (!read_bytes(fp, buffer, k, pos)) return false;
    n -= k;
  }
  return true;
}

// Decodes the big-endian SeaBat record of `len` bytes; false when its type,
// sync value, beam count or length do not hold.
bool decode_seabat(const unsigned char *b, std::size_t len, SeabatRecord &r) {
  using qz::get_be;
  // The length test comes first because the fixed fields read before the per-type checks reach up
  // to byte 35. The sync value is little-endian, unlike the fields after it.
  if (len < 36 || qz::get_le<uint32_t>(b) != 0xFFFF) return false;
  const uint8_t type = b[4];
  if (type == 24) {
    if (len < 68) return false;
    // The count is signed in the record, so a negative one is refused before it can become a huge
    // size.
    const int n = get_be<int16_t>(b + 66);
    if (n < 0 || n > kMaxBeams) return false;
    const std::size_t nq = static_cast<std::size_t>(n + 1) / 2;
    // Ranges, quality nibbles and intensities follow the 68 fixed bytes: 101 beams need 68 + 404 +
    // 51 = 523. All checks precede the first store, so a refused record leaves the previous one
    // intact.
    if (68 + 4 * static_cast<std::size_t>(n) + nq > len) return false;
    r.packet_type = type;
    r.packet_subtype = b[5];
    r.latency = get_be<uint16_t>(b + 6);
    r.Seconds = get_be<int32_t>(b + 8);
    r.Millisecs = get_be<int32_t>(b + 12);
    r.ping_number = get_be<int32_t>(b + 16);
    r.sonar_id = get_be<int32_t>(b + 20);
    r.sonar_model = get_be<uint16_t>(b + 24);
    r.frequency = get_be<uint16_t>(b + 26);
    r.velocity = get_be<uint16_t>(b + 28);
    r.sample_rate = get_be<uint16_t>(b + 30);
    r.ping_rate = get_be<uint16_t>(b + 32);
    r.range_set = get_be<uint16_t>(b + 34);
    r.power = get_be<uint16_t>(b + 36);
    r.gain = get_be<uint16_t>(b + 38);
    r.extra_word = get_be<uint16_t>(b + 40);
    r.tvg_spread = b[42];
    r.tvg_absorp = b[43];
    r.projector_type = b[44];
    r.projector_beam_width = b[45];
    r.beam_width_num = get_be<uint16_t>(b + 46);
    r.beam_width_denom = get_be<uint16_t>(b + 48);
    r.projector_angle = get_be<int16_t>(b + 50);
    r.min_range = get_be<uint16_t>(b + 52);
    r.max_range = get_be<uint16_t>(b + 54);
    r.min_depth = get_be<uint16_t>(b + 56);
    r.max_depth = get_be<uint16_t>(b + 58);
    r.filters_active = b[60];
    std::memcpy(r.spare, b + 61, 3);
    r.temperature = get_be<int16_t>(b + 64);
    r.beam_count = static_cast<int16_t>(n);
    for (int i = 0; i < n; i++) r.range[i] = get_be<uint16_t>(b + 68 + 2 * i);
    std::memcpy(r.quality, b + 68 + 2 * n, nq);
    // Intensities start after the quality bytes, possibly at an odd offset: with 101 beams at 68 +
    // 202 + 51 = 321.
    for (int i = 0; i < n; i++) r.intensity[i] = get_be<uint16_t>(b + 68 + 2 * n + nq + 2 * static_cast<std::size_t>(i));
    return true;
  }
  if (type == 19) {
    // This layout has 36 fixed bytes and no intensities, so 101 beams need 36 + 202 + 51 = 289.
    const int n = get_be<int16_t>(b + 34);
    if (n < 0 || n > kMaxBeams) return false;
    const std::size_t nq = static_cast<std::size_t>(n + 1) / 2;
    if (36 + 2 * static_cast<std::size_t>(n) + nq > len) return false;
    const uint8_t projector_type = r.projector_type;
    // Clearing removes what an earlier type 24 record left behind. The zero intensities later make
    // translate report no amplitude beams. The projector type is saved around the clearing because
    // this layout does not supply one.
    r = SeabatRecord{};
    r.projector_type = projector_type;
    r.packet_type = type;
    r.packet_subtype = b[5];
    r.Seconds = get_be<int32_t>(b + 6);
    r.Millisecs = get_be<int32_t>(b + 10);
    r.latency = get_be<uint16_t>(b + 14);
    r.velocity = get_be<uint16_t>(b + 16);
    r.sample_rate = get_be<uint16_t>(b + 18);
    r.extra_word = b[20];
    r.ping_rate = get_be<uint16_t>(b + 21);
    r.range_set = get_be<uint16_t>(b + 23);
    r.power = get_be<uint16_t>(b + 25);
    r.gain = get_be<uint16_t>(b + 27);
    r.tvg_spread = b[31];
    r.tvg_absorp = b[32];
    r.beam_width_num = b[33];
    // The width is a single byte counted in tenths, so 15 over 10 gives a spacing of 1.5 degrees.
    // The fixed denominator also passes the zero test in qzr_rt_xtfr8101.
    r.beam_width_denom = 10;
    r.beam_count = static_cast<int16_t>(n);
    for (int i = 0; i < n; i++) r.range[i] = get_be<uint16_t>(b + 36 + 2 * i);
    std::memcpy(r.quality, b + 36 + 2 * n, nq);
    return true;
  }
  return false;
}

// Takes packets from the stream until one bathymetry packet decodes, storing sidescan and attitude
// on the way. An instance serves one call; what must survive between calls is kept in the work
// area and the descriptor.
class Reader {
 public:
  Reader(int verbose, qz_io_descriptor &d, Work &w) : v_(verbose), d_(d), w_(w), fp_(d.qzfp) {}

  // Reads packets up to the next complete ping.
  int read(int *error) {
    pos_ = d_.file_bytes_read;
    // The record position is where this call starts reading, which may be ahead of attitude or
    // sidescan packets that precede the ping.
    d_.file_record_pos = d_.file_bytes_read;
    const int status = packets(error);
    // The descriptor's counter is an int, so the 64-bit position is capped at its largest value
    // instead of wrapping negative. Reading itself follows the stream and does not use this
    // number.
    d_.file_bytes_read = pos_ > INT32_MAX ? INT32_MAX : static_cast<int>(pos_);
    return status;
  }

 private:
  int packets(int *error) {
    // Nothing further is handed out once positions cannot be converted.
    if (w_.no_projection) return fail(error, QZ_ERROR_READ_EOF);
    // The flag is zero after qzr_alm_xtfr8101, so the file header is read once, ahead of the first
    // packet. It is set only after a full header arrived.
    if (d_.save_int[0] == 0) {
      if (!read_bytes(fp_, w_.buffer, xtf::kFileHeaderSize, pos_)) return fail(error, QZ_ERROR_READ_EOF);
      xtf::decode_file_header(w_.buffer, w_.header);
      d_.save_int[0] = 1;
      if (!xtf::setup_projection(v_, d_, w_.header)) {
        // Remembered in the work area, so later calls end at once with the end-of-data error
        // instead of returning pings with unconverted positions.
        w_.no_projection = true;
        return fail(error, QZ_ERROR_BAD_PROJECTION);
      }
    }
    for (;;) {
      xtf::PacketHeader h{};
      long long skipped = 0;
      const bool found = xtf::find_packet(v_, fp_, h, w_.buffer, skipped);
      // Bytes passed over in the search for a packet count as read, even when none is found.
      pos_ += skipped + (found ? static_cast<long long>(xtf::kPacketHeaderSize) : 0);
      if (!found) return fail(error, QZ_ERROR_READ_EOF);
      // Declared before the watch because the watch's lambda refers to it and must not outlive it.
      Got got = Got::kNext;
      const qz::FrameWatch watch("qzr_xtfr8101_rd_data", "record", pos_ - xtf::kPacketHeaderSize,
                                 [&] { return got == Got::kEnd; });
      if (xtf::is_attitude(h)) got = attitude();
      else if (h.HeaderType == xtf::kTypeSidescan) got = sidescan(h);
      else if (h.HeaderType == xtf::kTypeBathymetry) got = bathymetry(h);
      else got = skip_rest(h, xtf::kPacketHeaderSize, Got::kNext);
      // By the time kBad comes back the whole packet has been consumed, so the next call resumes
      // at the packet after it.
      switch (got) {
        case Got::kNext: continue;
        case Got::kPing: *error = QZ_ERROR_NONE; return QZ_SUCCESS;
        case Got::kBad: return fail(error, QZ_ERROR_UNINTELLIGIBLE);
        case Got::kEnd: return fail(error, QZ_ERROR_READ_EOF);
        case Got::kNoMemory: return fail(error, QZ_ERROR_NO_MEMORY);
      }
    }
  }

  static int fail(int *error, int e) {
    *error = e;
    return QZ_FAILURE;
  }

  Got attitude() {
    // The packet header is already at the front of the buffer; the rest is appended behind it so
    // that the decoder sees one contiguous packet. An attitude packet is read at its fixed size.
    if (!read_bytes(fp_, w_.buffer + xtf::kPacketHeaderSize, xtf::kAttitudeSize - xtf::kPacketHeaderSize, pos_))
      return Got::kEnd;
    xtf::decode_attitude(w_.buffer, w_.attitude);
    // The work area keeps only the newest sample, while the descriptor's lists keep the series
    // that translate interpolates in.
    return xtf::keep_attitude(v_, d_, w_.attitude) ? Got::kNext : Got::kNoMemory;
  }

  // The rest of a packet of which `used` bytes are read, discarded.
  Got skip_rest(const xtf::PacketHeader &h, std::size_t used, Got after) {
    // Testing first prevents the unsigned subtraction from wrapping when the stated length is
    // smaller than what was already read. If the data ends during the skip, that outcome replaces
    // the one asked for.
    if (h.NumBytesThisRecord > used && !discard(fp_, h.NumBytesThisRecord - used, w_.buffer, pos_)) return Got::kEnd;
    return after;
  }

  Got sidescan(const xtf::PacketHeader &h) {
    if (h.NumBytesThisRecord < xtf::kPingHeaderSize) return skip_rest(h, xtf::kPacketHeaderSize, Got::kNext);
    if (!read_bytes(fp_, w_.buffer + xtf::kPacketHeaderSize, xtf::kPingHeaderSize - xtf::kPacketHeaderSize, pos_))
      return Got::kEnd;
    xtf::decode_ping_header(w_.buffer, w_.sidescan);
    std::size_t used = xtf::kPingHeaderSize;
    // Number of channel entries the file header declares; a channel number at or beyond it is
    // treated as not fitting.
    const int in_use = w_.header.NumberOfSonarChannels + w_.header.NumberOfBathymetryChannels;
    // A failing channel drops this packet's sidescan; the packet is passed by its length.
    w_.port_num = w_.stbd_num = 0;
    // The first channel in the packet is taken as port and the second as starboard, whatever their
    // numbers.
    for (int side = 0; side < 2; side++) {
      // A packet with room for only one channel is accepted: port stays filled and starboard keeps
      // a count of 0.
      if (used + xtf::kChannelHeaderSize > h.NumBytesThisRecord) return skip_rest(h, used, Got::kNext);
      if (!read_bytes(fp_, w_.buffer, xtf::kChannelHeaderSize, pos_)) return Got::kEnd;
      used += xtf::kChannelHeaderSize;
      xtf::ChannelHeader &c = side == 0 ? w_.port : w_.stbd;
      xtf::decode_channel_header(w_.buffer, c);
      // A missing duration is derived from range and sound speed: 75 over 1500 gives 0.05. The
      // speed test avoids dividing by zero.
      if (c.TimeDuration == 0.0f && w_.sidescan.SoundVelocity > 0.0f)
        c.TimeDuration = c.SlantRange / w_.sidescan.SoundVelocity;
      // Must precede the table lookup below, which this number indexes. Unlike a channel that
      // merely does not fit, it ends the read with an error.
      if (c.ChannelNumber > kHighestChannel) return skip_rest(h, used, Got::kBad);
      const xtf::ChannelInfo &info = w_.header.ChanInfo[c.ChannelNumber];
      const uint64_t width = info.BytesPerSample;
      // Computed in 64 bits, since 2147483648 samples of two bytes would wrap to 0 in 32 and pass
      // the size tests.
      const uint64_t bytes = static_cast<uint64_t>(c.NumSamples) * width;
      // The sample limit protects the port and starboard arrays, the byte limit protects the
      // packet buffer, and the last term keeps the read inside this packet. A SamplesPerChannel of
      // 0 sets no limit.
      const bool fits = c.ChannelNumber < in_use &&
                        (info.SamplesPerChannel == 0 || c.NumSamples <= info.SamplesPerChannel) &&
                        c.NumSamples <= static_cast<uint32_t>(kMaxSamples) && bytes <= kBufferSize &&
                        used + bytes <= h.NumBytesThisRecord;
      if (!fits) {
        // Both sides are emptied, so a port side already read is not paired with a missing
        // starboard side.
        w_.port_num = w_.stbd_num = 0;
        return skip_rest(h, used, Got::kNext);
      }
      uint16_t *out = side == 0 ? w_.port_samples : w_.stbd_samples;
      // Stays 0 for sample widths other than 1 and 2, which leaves that side empty.
      uint16_t kept = 0;
      if (width == 2) {
        // Little-endian samples on a little-endian host: read in place.
        if (!read_bytes(fp_, out, static_cast<std::size_t>(bytes), pos_)) return Got::kEnd;
        kept = static_cast<uint16_t>(c.NumSamples);
      } else {
        // Read even when the width is not supported, so that the next channel header is found in
        // its place.
        if (!read_bytes(fp_, w_.buffer, static_cast<std::size_t>(bytes), pos_)) return Got::kEnd;
        if (width == 1) {
          for (uint32_t j = 0; j < c.NumSamples; j++) out[j] = w_.buffer[j];
          kept = static_cast<uint16_t>(c.NumSamples);
        }
      }
      used += static_cast<std::size_t>(bytes);
      (side == 0 ? w_.port_num : w_.stbd_num) = kept;
    }
    return skip_rest(h, used, Got::kNext);
  }

  Got bathymetry(const xtf::PacketHeader &h) {
    // Set before any check, so a bathymetry packet that turns out bad is still reported as survey
    // data in the descriptor's new_kind.
    w_.kind = QZ_DATA_DATA;
    // The lower bound keeps the body length below from wrapping; the upper bound keeps the body
    // within the buffer.
    if (h.NumBytesThisRecord < xtf::kPingHeaderSize || h.NumBytesThisRecord > kMaxBathyPacket)
      return skip_rest(h, xtf::kPacketHeaderSize, Got::kBad);
    if (!read_bytes(fp_, w_.buffer + xtf::kPacketHeaderSize, xtf::kPingHeaderSize - xtf::kPacketHeaderSize, pos_))
      return Got::kEnd;
    xtf::decode_ping_header(w_.buffer, w_.bathy);
    const std::size_t len = h.NumBytesThisRecord - xtf::kPingHeaderSize;
    // Overwrites the ping header in the buffer, which has been decoded just above.
    if (!read_bytes(fp_, w_.buffer, len, pos_)) return Got::kEnd;
    return decode_seabat(w_.buffer, len, w_.seabat) ? Got::kPing : Got::kBad;
  }

  int v_;
  qz_io_descriptor &d_;
  Work &w_;
  std::FILE *fp_;
  // 64-bit, so that it can run past the range of the descriptor's int counter.
  long long pos_ = 0;
};

// Flags from the two low bits of each beam's quality nibble (low half of
// byte i/2 for even i); a beam of quality 0 has no position. Branch-free, so
// that it vectorises.
__attribute__((target_clones("avx2", "default"))) void flag_beams(const uint8_t *__restrict quality, int n,
                                                                 uint8_t *__restrict flag, double *__restrict bath,
                                                                 double *__restrict across, double *__restrict along) {
  // One spare element, because quality is unpacked in pairs: 101 beams fill 102 entries.
  uint8_t q[kMaxBeams + 1];
  for (int k = 0; k < (n + 1) / 2; k++) {
    // A byte of 0x31 gives 1 to the even beam and 3 to the odd one; the two high bits of each
    // nibble are dropped.
    q[2 * k] = quality[k] & 3;
    q[2 * k + 1] = (quality[k] >> 4) & 3;
  }
  // Quality 3 is good and 0 is null. Qualities 1 and 2 are flagged as rejected by the sonar but
  // keep their computed position.
  for (int i = 0; i < n; i++)
    flag[i] = q[i] == 0 ? uint8_t{QZ_FLAG_NULL}
                        : (q[i] == 3 ? uint8_t{QZ_FLAG_NONE} : static_cast<uint8_t>(QZ_FLAG_FLAG | QZ_FLAG_SONAR));
  for (int i = 0; i < n; i++) {
    bath[i] = q[i] == 0 ? 0.0 : bath[i];
    across[i] = q[i] == 0 ? 0.0 : across[i];
    along[i] = q[i] == 0 ? 0.0 : along[i];
  }
}

// Fills the store from the work area for a ping whose time is `t`.
int translate(int verbose, qz_io_descriptor &d, const Work &w, qzsys_reson8k &s, double t, int *error) {
  const xtf::FileHeader &fh = w.header;
  const xtf::PingHeader &p = w.bathy;
  const SeabatRecord &r = w.seabat;
  s.kind = w.kind;
  const int in_use = fh.NumberOfSonarChannels + fh.NumberOfBathymetryChannels;
  // If several bathymetry channels are declared, the offsets of the last one stand. With none, the
  // store keeps the offsets it already had.
  for (int k = 0; k < in_use && k < xtf::kChannelBlocks; k++) {
    if (fh.ChanInfo[k].TypeOfChannel != xtf::kChannelBathymetry) continue;
    s.sonar_offset_x = fh.ChanInfo[k].OffsetX;
    s.sonar_offset_y = fh.ChanInfo[k].OffsetY;
    s.sonar_offset_z = fh.ChanInfo[k].OffsetZ;
  }
  s.nav_latency = static_cast<float>(fh.NavigationLatency);
  s.nav_offset_y = fh.NavOffsetY;
  s.nav_offset_x = fh.NavOffsetX;
  s.nav_offset_z = fh.NavOffsetZ;
  s.nav_offset_yaw = fh.NavOffsetYaw;
  s.mru_offset_y = fh.MRUOffsetY;
  s.mru_offset_x = fh.MRUOffsetX;
  s.mru_offset_z = fh.MRUOffsetZ;
  s.mru_offset_pitch = fh.MRUOffsetPitch;
  s.mru_offset_roll = fh.MRUOffsetRoll;
  // These are the raw values of the last attitude packet read, separate from the roll, pitch,
  // heading and heave worked out for the ping below.
  s.att_timetag = w.attitude.TimeTag;
  s.att_heading = w.attitude.Heading;
  s.att_heave = w.attitude.Heave;
  s.att_roll = w.attitude.Roll;
  s.att_pitch = w.attitude.Pitch;
  std::memcpy(s.comment, w.comment, sizeof(s.comment));

  // The latency is in milliseconds: 30 becomes 0.03, and the ping is dated that much earlier than
  // its header time.
  s.ping_latency = r.latency * 0.001;
  s.time_d = t - s.ping_latency;
  s.longitude = p.SensorXcoordinate;
  s.latitude = p.SensorYcoordinate;
  s.speed = 0.0;
  int e = QZ_ERROR_NONE;
  // Interpolation needs at least two samples; until then the values in the ping header are used.
  if (d.nattitude > 1) {
    // With a time tag of 10000, a latency of 30, a range_set of 50 and a velocity of 1400 this is
    // 10 - 0.03 + 0.05 = 10.02. The caller has already refused a zero velocity.
    const double ta = p.AttitudeTimeTag * 0.001 - s.ping_latency + r.range_set * 1.4 / r.velocity;
    qz_attint_interp(verbose, &d, ta, &s.heave, &s.roll, &s.pitch, &e);
    qz_hedint_interp(verbose, &d, ta, &s.heading, &e);
  } else {
    s.roll = p.SensorRoll;
    s.pitch = p.SensorPitch;
    s.heading = p.SensorHeading;
    s.heave = p.Heave;
  }
  // The list holds geographic positions, so an interpolated one is projected again when the file
  // is projected. Without a fix, the header's coordinates remain and speed stays 0.
  if (d.nfix > 0) {
    qz_navint_interp(verbose, &d, s.time_d, s.heading, 0.0, &s.longitude, &s.latitude, &s.speed, &e);
    if (d.projection_active && d.pjptr != nullptr)
      qz_proj_forward(verbose, d.pjptr, s.longitude, s.latitude, &s.longitude, &s.latitude, &e);
  }
  double lever_x = 0.0, lever_y = 0.0, lever_z = 0.0;
  qz_lever(verbose, s.sonar_offset_x, s.sonar_offset_y, s.sonar_offset_z, s.nav_offset_x, s.nav_offset_y,
           s.nav_offset_z, s.mru_offset_x, s.mru_offset_y, s.mru_offset_z, s.mru_offset_pitch - s.pitch,
           s.roll - s.mru_offset_roll, &lever_x, &lever_y, &lever_z, &e);
  // Must happen before the beam frame is built, since the frame copies heave and applies it to the
  // depth of each beam.
  s.heave -= lever_z;

  s.packet_type = r.packet_type;
  s.packet_subtype = r.packet_subtype;
  s.latency = r.latency;
  s.Seconds = r.Seconds;
  s.Millisecs = r.Millisecs;
  s.ping_number = r.ping_number;
  s.sonar_id = r.sonar_id;
  s.sonar_model = r.sonar_model;
  s.frequency = r.frequency;
  s.velocity = r.velocity;
  s.sample_rate = r.sample_rate;
  s.ping_rate = r.ping_rate;
  s.range_set = r.range_set;
  s.power = r.power;
  s.gain = r.gain;
  s.extra_word = r.extra_word;
  s.tvg_spread = r.tvg_spread;
  s.tvg_absorp = r.tvg_absorp;
  s.projector_type = r.projector_type;
  s.projector_beam_width = r.projector_beam_width;
  s.beam_width_num = r.beam_width_num;
  s.beam_width_denom = r.beam_width_denom;
  s.projector_angle = r.projector_angle;
  s.min_range = r.min_range;
  s.max_range = r.max_range;
  s.min_depth = r.min_depth;
  s.max_depth = r.max_depth;
  s.filters_active = r.filters_active;
  s.temperature = r.temperature;
  s.beam_count = r.beam_count;
  const int n = r.beam_count;
  std::memcpy(s.range, r.range, sizeof(uint16_t) * static_cast<std::size_t>(n));
  std::memcpy(s.quality, r.quality, sizeof(s.quality));
  std::memcpy(s.intensity, r.intensity, sizeof(uint16_t) * static_cast<std::size_t>(n));
  s.beams_bath = n;
  // Records without any non-zero intensity, which includes type 19, get an amplitude count of 0.
  bool any_intensity = false;
  for (int i = 0; i < n; i++) any_intensity |= r.intensity[i] > 0;
  s.beams_amp = any_intensity ? n : 0;

  // Integer division: 101 beams give 50, the middle one.
  const int half = n / 2;
  const double spacing = static_cast<double>(r.beam_width_num) / r.beam_width_denom;
  // Range counts are quarter samples of two-way travel. At velocity 1500 and sample rate 15000 one
  // count is 0.0125, so a range of 4000 is 50.
  const double to_range = r.velocity * 0.5 * (0.25 / r.sample_rate);
  // Direction cosines of the takeoff angle and azimuth that the roll and pitch
  // give: across sin(t)cos(p) = cos(roll), along sin(t)sin(p) = sin(pitch)sin(roll),
  // down cos(t) = cos(pitch)sin(roll); the pitch terms once per ping.
  const double sp = std::sin(s.pitch * kDegToRad), cp = std::cos(s.pitch * kDegToRad);
  const BeamFrame frame{half, spacing, s.roll, sp, cp, to_range, s.sonar_offset_z, s.heave};
  // The order of the three steps matters: all beams are placed, then those with extreme rolls are
  // placed again, and only then does flag_beams clear the null ones.
  beam_geometry(frame, n, r.range, s.bath, s.bath_acrosstrack, s.bath_alongtrack);
  // The inline form takes angles of sane size; a damaged roll goes to libm.
  // The rolls run evenly from the first beam to the last, so those two
  // tell for all (a NaN in neither).
  const bool all_inline =
      n == 0 || (std::fabs(frame.roll_of(0)) < kInlineLimit && std::fabs(frame.roll_of(n - 1)) < kInlineLimit);
  for (int i = 0; i < n; i++) {
    if (all_inline) break;
    const double roll = frame.roll_of(i);
    // Written as a negated comparison so that a NaN roll also takes this path.
    if (!(std::fabs(roll) < kInlineLimit))
      frame.place(std::sin(roll * kDegToRad), std::cos(roll * kDegToRad), r.range[i], s.bath[i], s.bath_acrosstrack[i],
                  s.bath_alongtrack[i]);
  }
  // Has to be last, or placing a beam again would give a position back to a beam of quality 0.
  flag_beams(r.quality, n, s.beamflag, s.bath, s.bath_acrosstrack, s.bath_alongtrack);

  // The timing is that of the port channel; starboard's is not stored.
  s.ss_timedelay = w.port.TimeDelay;
  s.ss_timeduration = w.port.TimeDuration;
  s.ss_num_port = w.port_num;
  s.ss_num_stbd = w.stbd_num;
  // Only port is turned round, so that both sides then run outward from the ship.
  reverse_samples(w.port_samples, w.port_num, s.ss_port);
  std::memcpy(s.ss_stbd, w.stbd_samples, sizeof(uint16_t) * w.stbd_num);

  s.pixels_ss = 0;
  s.pixel_size = 0.0;
  *error = QZ_ERROR_NONE;
  // Comes last because it works on the completed store. The two save values live in the descriptor
  // and so carry over from ping to ping, and its status becomes that of the whole translation.
  return qzsys_reson8k_makess(verbose, &d, &s, 0, &d.save_value[0].d, 0, &d.save_value[1].d, error);
}

}  // namespace

extern "C" {

int qzr_zero_xtfr8101(int verbose, void *data_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_zero_xtfr8101");
  // The pointer must refer to a full work area, not to a store; null is accepted and does nothing.
  if (data_ptr != nullptr) std::memset(data_ptr, 0, sizeof(Work));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// Supplies the handler of the function's try block, so it has to follow the closing brace
// directly.
QZ_ENTRY_CATCH(error)

int qzr_alm_xtfr8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_xtfr8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(Work), &d.work_area, error);
  if (status != QZ_SUCCESS) return status;
  status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson8k), &d.own_store, error);
  if (status != QZ_SUCCESS) {
    int e = 0;
    // The release reports into its own variable, so the caller still sees the error of the failed
    // allocation.
    qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e);
    return status;
  }
  // Cleared, so sonar offsets start at 0 in files that name no bathymetry channel.
  std::memset(d.own_store, 0, sizeof(qzsys_reson8k));
  // Makes the first read start with the file header.
  d.save_int[0] = 0;
  d.save_value[0].d = 0.0;
  d.save_value[1].d = 0.0;
  // Clearing the work area also means that pings ahead of the first sidescan packet have no
  // sidescan samples.
  return qzr_zero_xtfr8101(verbose, d.work_area, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_xtfr8101(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_xtfr8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = qz_freed(verbose, __FILE__, __LINE__, &d.work_area, &e1);
  // Runs even if the first release failed; the earlier of two errors is the one reported.
  const int s2 = qz_freed(verbose, __FILE__, __LINE__, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_xtfr8101_rd_data(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_xtfr8101_rd_data");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Requires the work area from qzr_alm_xtfr8101, as it is dereferenced without a test.
  Reader reader(verbose, d, *static_cast<Work *>(d.work_area));
  return reader.read(error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_xtfr8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_xtfr8101");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = *static_cast<Work *>(d.work_area);
  int status = qzr_xtfr8101_rd_data(verbose, sonarcore_ptr, error);
  // The descriptor gets the error and kind before the status is looked at, so they are set for
  // failed reads as well.
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status != QZ_SUCCESS) return status;

  const xtf::PingHeader &p = w.bathy;
  // The last element is in microseconds: 25 hundredths become 250000.
  const int time_i[7] = {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.HSeconds * 10000};
  double t = 0.0;
  qz_get_time(verbose, time_i, &t);
  // A bad date gives no ping and no navigation fix.
  if (p.Year < 1970 || p.Year > 2100 || p.Month > 12 || p.Day > 31) {
    if (verbose >= 1) std::fprintf(stderr, "Bad time from XTF in bathy header\n");
    w.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // Shifts the ping time by the difference between the two clock readings. A ping at 10:00:05.50
  // with a fix at 10:00:05 puts the fix 0.5 seconds before the ping.
  double fix = t + (p.FixTimeHour - p.Hour) * 3600.0 + (p.FixTimeMinute - p.Minute) * 60.0 + p.FixTimeSecond -
               p.Second - p.HSeconds * 0.01;
  // A fix taken before midnight for a ping after it: 23:59:59 against 00:00:01 differs by 86398,
  // and taking off a day leaves -2 seconds.
  if (p.FixTimeHour - p.Hour > 1) fix -= 86400.0;
  double lon = p.SensorXcoordinate, lat = p.SensorYcoordinate;
  int e = QZ_ERROR_NONE;
  // The fix list is kept in longitude and latitude, so projected coordinates are converted back
  // before they are added.
  if (d.projection_active && d.pjptr != nullptr) qz_proj_inverse(verbose, d.pjptr, lon, lat, &lon, &lat, &e);
  // A fix the list cannot keep fails the ping: later pings would be placed
  // without it.
  if (xtf::has_position(p) && qz_navint_add(verbose, &d, fix, lon, lat, error) != QZ_SUCCESS) return QZ_FAILURE;

  // Ranges and times need a sample rate, a sound speed and a beam spacing.
  if (w.seabat.sample_rate == 0 || w.seabat.velocity == 0 || w.seabat.beam_width_denom == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    // The fix added above stays in the list; only the ping is refused.
    return QZ_FAILURE;
  }
  // Without a store the call still advances the file and keeps the navigation fix, but translates
  // nothing.
  if (store_ptr == nullptr) return status;
  return translate(verbose, d, w, *static_cast<qzsys_reson8k *>(store_ptr), t, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_xtfr8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_xtfr8101");
  (void)sonarcore_ptr, (void)store_ptr;
  *error = QZ_ERROR_WRITE_FAIL;
  // Fails on each call and leaves the descriptor and the store untouched.
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
