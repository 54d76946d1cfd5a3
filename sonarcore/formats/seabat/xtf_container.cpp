// XTF packet container reading.
#include "sonarcore/formats/seabat/xtf_container.hpp"

#include <array>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace qz::xtf {
namespace {

// Turns raw XTF bytes into the header structs and moves a stream from packet to packet. The
// decoders copy fixed byte offsets into fields and check no lengths, so the caller must supply the
// whole structure. A reader takes the file header first, then repeats find_packet, which leaves
// the stream just after the 14 header bytes, and either reads the body or calls skip_packet.
// Navigation reaches the descriptor through setup_projection and keep_attitude.
template <typename T>
T le(const unsigned char *b, std::size_t at) noexcept {
  return qz::get_le<T>(b + at);
}

// Copies exactly N bytes, with N taken from the destination array, so the field's declared size
// also sets how much of the file is read. No terminator is added: a name that fills its field has
// none.
template <std::size_t N>
void text(const unsigned char *b, std::size_t at, char (&out)[N]) noexcept {
  std::memcpy(out, b + at, N);
}

// Reads the first 72 bytes of a channel block; the last field starts at 68 and takes 4. The rest
// of the block is not decoded.
void decode_channel_info(const unsigned char *b, ChannelInfo &c) noexcept {
  c.TypeOfChannel = b[0];
  c.SubChannelNumber = b[1];
  c.CorrectionFlags = le<uint16_t>(b, 2);
  c.UniPolar = le<uint16_t>(b, 4);
  c.BytesPerSample = le<uint16_t>(b, 6);
  c.SamplesPerChannel = le<uint32_t>(b, 8);
  text(b, 12, c.ChannelName);
  c.VoltScale = le<float>(b, 28);
  c.Frequency = le<float>(b, 32);
  c.HorizBeamAngle = le<float>(b, 36);
  c.TiltAngle = le<float>(b, 40);
  c.BeamWidth = le<float>(b, 44);
  c.OffsetX = le<float>(b, 48);
  c.OffsetY = le<float>(b, 52);
  c.OffsetZ = le<float>(b, 56);
  c.OffsetYaw = le<float>(b, 60);
  c.OffsetPitch = le<float>(b, 64);
  c.OffsetRoll = le<float>(b, 68);
}

}  // namespace

void decode_file_header(const unsigned char *b, FileHeader &h) noexcept {
  h.FileFormat = b[0];
  h.SystemType = b[1];
  text(b, 2, h.RecordingProgramName);
  text(b, 10, h.RecordingProgramVersion);
  text(b, 18, h.SonarName);
  h.SonarType = le<uint16_t>(b, 34);
  text(b, 36, h.NoteString);
  text(b, 100, h.ThisFileName);
  h.NavUnits = le<uint16_t>(b, 164);
  h.NumberOfSonarChannels = le<uint16_t>(b, 166);
  h.NumberOfBathymetryChannels = le<uint16_t>(b, 168);
  for (int i = 0; i < 6; i++) h.Reserved[i] = le<uint16_t>(b, 170 + 2 * static_cast<std::size_t>(i));
  text(b, 182, h.ProjectionType);
  text(b, 194, h.SpheroidType);
  h.NavigationLatency = le<int32_t>(b, 204);
  h.OriginY = le<float>(b, 208);
  h.OriginX = le<float>(b, 212);
  h.NavOffsetY = le<float>(b, 216);
  h.NavOffsetX = le<float>(b, 220);
  h.NavOffsetZ = le<float>(b, 224);
  h.NavOffsetYaw = le<float>(b, 228);
  h.MRUOffsetY = le<float>(b, 232);
  h.MRUOffsetX = le<float>(b, 236);
  h.MRUOffsetZ = le<float>(b, 240);
  h.MRUOffsetYaw = le<float>(b, 244);
  h.MRUOffsetPitch = le<float>(b, 248);
  h.MRUOffsetRoll = le<float>(b, 252);
  // Channel blocks start at byte 256 and lie 128 bytes apart, so the sixth starts at 896 and ends
  // at 1024, the full file header size.
  for (int k = 0; k < kChannelBlocks; k++) decode_channel_info(b + 256 + 128 * k, h.ChanInfo[k]);
}

void decode_packet_header(const unsigned char *b, PacketHeader &h) noexcept {
  h.MagicNumber[0] = b[0];
  h.MagicNumber[1] = b[1];
  h.HeaderType = b[2];
  h.SubChannelNumber = b[3];
  h.NumChansToFollow = le<uint16_t>(b, 4);
  h.Reserved1[0] = le<uint16_t>(b, 6);
  h.Reserved1[1] = le<uint16_t>(b, 8);
  // The length counts the whole packet, these 14 header bytes included, which is why skip_packet
  // subtracts them.
  h.NumBytesThisRecord = le<uint32_t>(b, 10);
}

// Offsets count from the packet's first byte, so the body starts at 14. The fields end at byte 54,
// yet is_attitude accepts only packets of 64 bytes.
void decode_attitude(const unsigned char *b, Attitude &a) noexcept {
  decode_packet_header(b, a.header);
  for (int i = 0; i < 4; i++) a.Reserved2[i] = le<uint32_t>(b, 14 + 4 * static_cast<std::size_t>(i));
  a.Pitch = le<float>(b, 30);
  a.Roll = le<float>(b, 34);
  a.Heave = le<float>(b, 38);
  a.Yaw = le<float>(b, 42);
  a.TimeTag = le<uint32_t>(b, 46);
  a.Heading = le<float>(b, 50);
}

// Needs the packet from its first byte, header included. Gaps between the offsets, such as 40 to
// 67 and 76 to 119, are bytes that are not decoded, so a new field must be given its own offset
// rather than be placed after its neighbour.
void decode_ping_header(const unsigned char *b, PingHeader &p) noexcept {
  decode_packet_header(b, p.header);
  p.Year = le<uint16_t>(b, 14);
  p.Month = b[16];
  p.Day = b[17];
  p.Hour = b[18];
  p.Minute = b[19];
  p.Second = b[20];
  p.HSeconds = b[21];
  p.JulianDay = le<uint16_t>(b, 22);
  p.CurrentLineID = le<uint16_t>(b, 24);
  p.EventNumber = le<uint16_t>(b, 26);
  p.PingNumber = le<uint32_t>(b, 28);
  p.SoundVelocity = le<float>(b, 32);
  p.OceanTide = le<float>(b, 36);
  p.Pressure = le<float>(b, 68);
  p.ComputedSoundVelocity = le<float>(b, 72);
  p.ShipSpeed = le<float>(b, 120);
  p.ShipGyro = le<float>(b, 124);
  p.ShipYcoordinate = le<double>(b, 128);
  p.ShipXcoordinate = le<double>(b, 136);
  p.FixTimeHour = b[148];
  p.FixTimeMinute = b[149];
  p.FixTimeSecond = b[150];
  p.SensorSpeed = le<float>(b, 152);
  p.SensorYcoordinate = le<double>(b, 160);
  p.SensorXcoordinate = le<double>(b, 168);
  p.SensorDepth = le<float>(b, 192);
  p.SensorPrimaryAltitude = le<float>(b, 196);
  p.SensorPitch = le<float>(b, 204);
  p.SensorRoll = le<float>(b, 208);
  p.SensorHeading = le<float>(b, 212);
  p.Heave = le<float>(b, 216);
  p.Yaw = le<float>(b, 220);
  p.AttitudeTimeTag = le<int32_t>(b, 224);
}

void decode_channel_header(const unsigned char *b, ChannelHeader &c) noexcept {
  c.ChannelNumber = le<uint16_t>(b, 0);
  c.DownsampleMethod = le<uint16_t>(b, 2);
  c.SlantRange = le<float>(b, 4);
  c.GroundRange = le<float>(b, 8);
  c.TimeDelay = le<float>(b, 12);
  c.TimeDuration = le<float>(b, 16);
  c.SecondsPerPing = le<float>(b, 20);
  // Bytes 24 and 25 are passed over, so this offset does not follow on from SecondsPerPing.
  c.Frequency = le<uint16_t>(b, 26);
  c.InitialGainCode = le<uint16_t>(b, 28);
  c.GainCode = le<uint16_t>(b, 30);
  c.NumSamples = le<uint32_t>(b, 42);
}

bool read_file_header(std::FILE *fp, FileHeader &h) {
  std::array<unsigned char, kFileHeaderSize> b{};
  // A short read returns before decoding, so h keeps whatever it held.
  if (std::fread(b.data(), 1, b.size(), fp) != b.size()) return false;
  decode_file_header(b.data(), h);
  return true;
}

bool keep_attitude(int verbose, qz_io_descriptor &d, const Attitude &a) {
  // The time tag is scaled by a thousandth for the lists: 12345 becomes 12.345.
  const double t = a.TimeTag * 0.001;
  int e = QZ_ERROR_NONE;
  // The lists take heave, roll, pitch, which is not the order of the struct. The heading is added
  // only after the attitude sample was kept, so a failure there leaves the heading list untouched.
  return qz_attint_add(verbose, &d, t, a.Heave, a.Roll, a.Pitch, &e) == QZ_SUCCESS &&
         qz_hedint_add(verbose, &d, t, a.Heading, &e) == QZ_SUCCESS;
}

bool setup_projection(int verbose, qz_io_descriptor &d, const FileHeader &h) {
  if (h.NavUnits != 0 || d.projection_active) return true;
  // The container names no zone; projected files are taken as zone 31.
  char id[16] = "";
  // The precision pads the zone to two digits, giving UTM31N here; a one-digit zone 5 would give
  // UTM05N.
  std::snprintf(id, sizeof(id), "UTM%2.2dN", 31);
  int e = QZ_ERROR_NONE;
  std::snprintf(d.projection_id, sizeof(d.projection_id), "%s", id);
  if (qz_proj_init(verbose, id, &d.pjptr, &e) != QZ_SUCCESS) {
    // Not in use: nothing would convert the positions.
    d.pjptr = nullptr;
    std::fprintf(stderr, "Unable to make projection %s for the projected positions of this XTF file\n", id);
    return false;
  }
  // Set only once pjptr is made. After a failure projection_id still holds the name, so this flag,
  // not the name, tells whether a projection is in use.
  d.projection_active = 1;
  return true;
}

std::size_t read_buffered(std::FILE *fp, void *to, std::size_t n) {
  const char *p = nullptr;
  std::size_t avail = 0;
  // The buffer is used only when it holds all n bytes. Otherwise nothing has been consumed yet and
  // fread takes the whole request, so a short count can come only from there.
  if (qz::text::buffered(fp, p, avail) && avail >= n) {
    std::memcpy(to, p, n);
    qz::text::consume(fp, n);
    return n;
  }
  return std::fread(to, 1, n, fp);
}

bool find_packet(int verbose, std::FILE *fp, PacketHeader &h, unsigned char raw[kPacketHeaderSize],
                 long long &skipped) {
  skipped = 0;
  std::array<unsigned char, 2> window{};
  if (read_buffered(fp, window.data(), 2) != 2) return false;
  // The scan starts from the two bytes already read and draws more one at a time. With the bytes
  // 00 CE FA the first pair fails, the second matches and skipped is 1.
  const FrameScanResult scan = frame_scan(
      window,
      [fp](unsigned char &b) {
        const int c = std::getc(fp);
        if (c == EOF) return false;
        b = static_cast<unsigned char>(c);
        return true;
      },
      [](const std::array<unsigned char, 2> &w) { return w[0] == 0xCE && w[1] == 0xFA; });
  skipped = scan.skipped;
  if (!scan.found) return false;
  if (verbose >= 5 && scan.skipped > 0) std::fprintf(stderr, "\ndbg5  XTF bytes skipped before packet: %lld\n", scan.skipped);
  // The two magic bytes are already off the stream, so they are put back in front of the 12 still
  // to be read.
  raw[0] = window[0];
  raw[1] = window[1];
  if (read_buffered(fp, raw + 2, kPacketHeaderSize - 2) != kPacketHeaderSize - 2) return false;
  decode_packet_header(raw, h);
  if (h.NumChansToFollow > kMaxChansToFollow) {
    if (verbose >= 1) std::fprintf(stderr, "Bad packet header in xtf - skip this record\n");
    h.HeaderType = kTypeBad;
    // Length 0 makes skip_packet return at once, so the next search resumes right after these 14
    // bytes instead of trusting a length from a bad header. The call still returns true, and raw
    // keeps the bytes as read.
    h.NumBytesThisRecord = 0;
  }
  return true;
}

bool skip_packet(std::FILE *fp, const PacketHeader &h) {
  // Must come before the subtraction, which is unsigned and would wrap to a huge count for a
  // length below 14.
  if (h.NumBytesThisRecord <= kPacketHeaderSize) return true;
  std::size_t left = h.NumBytesThisRecord - kPacketHeaderSize;
  std::array<unsigned char, 4096> scratch;
  while (left > 0) {
    const std::size_t n = left < scratch.size() ? left : scratch.size();
    // Reading the bytes, unlike seeking over them, shows when the data ends inside the packet. A
    // length of 10000 leaves 9986 bytes, read as 4096, 4096 and 1794.
    if (std::fread(scratch.data(), 1, n, fp) != n) return false;
    left -= n;
  }
  return true;
}

}  // namespace qz::xtf
