// XTF packet container: the file header with its channel blocks, packet
// search on the magic bytes, skipping by length, and the attitude, ping and
// channel headers. Read only; all values little-endian. Shared by every
// driver that reads XTF files.
#ifndef SONARCORE_FORMATS_SEABAT_XTF_CONTAINER_HPP
#define SONARCORE_FORMATS_SEABAT_XTF_CONTAINER_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct qz_io_descriptor;

namespace qz::xtf {

inline constexpr std::size_t kFileHeaderSize = 1024;
inline constexpr std::size_t kPacketHeaderSize = 14;
inline constexpr std::size_t kAttitudeSize = 64;
inline constexpr std::size_t kPingHeaderSize = 256;
inline constexpr std::size_t kChannelHeaderSize = 64;
inline constexpr int kChannelBlocks = 6;
inline constexpr uint16_t kMaxChansToFollow = 20;

inline constexpr uint8_t kTypeSidescan = 0;
inline constexpr uint8_t kTypeBathymetry = 2;
inline constexpr uint8_t kTypeAttitude = 3;
inline constexpr uint8_t kTypeBad = 99;

inline constexpr uint8_t kChannelBathymetry = 3;

struct ChannelInfo {
  uint8_t TypeOfChannel;
  uint8_t SubChannelNumber;
  uint16_t CorrectionFlags;
  uint16_t UniPolar;
  uint16_t BytesPerSample;
  uint32_t SamplesPerChannel;
  char ChannelName[16];
  float VoltScale, Frequency, HorizBeamAngle, TiltAngle, BeamWidth;
  float OffsetX, OffsetY, OffsetZ, OffsetYaw, OffsetPitch, OffsetRoll;
};

struct FileHeader {
  uint8_t FileFormat;
  uint8_t SystemType;
  char RecordingProgramName[8];
  char RecordingProgramVersion[8];
  char SonarName[16];
  uint16_t SonarType;
  char NoteString[64];
  char ThisFileName[64];
  uint16_t NavUnits;
  uint16_t NumberOfSonarChannels;
  uint16_t NumberOfBathymetryChannels;
  uint16_t Reserved[6];
  char ProjectionType[12];
  char SpheroidType[10];
  int32_t NavigationLatency;
  float OriginY, OriginX;
  float NavOffsetY, NavOffsetX, NavOffsetZ, NavOffsetYaw;
  float MRUOffsetY, MRUOffsetX, MRUOffsetZ, MRUOffsetYaw, MRUOffsetPitch, MRUOffsetRoll;
  ChannelInfo ChanInfo[kChannelBlocks];
};

struct PacketHeader {
  uint8_t MagicNumber[2];
  uint8_t HeaderType;
  uint8_t SubChannelNumber;
  uint16_t NumChansToFollow;
  uint16_t Reserved1[2];
  uint32_t NumBytesThisRecord;
};

struct Attitude {
  PacketHeader header;
  uint32_t Reserved2[4];
  float Pitch, Roll, Heave, Yaw;
  uint32_t TimeTag;
  float Heading;
};

struct PingHeader {
  PacketHeader header;
  uint16_t Year;
  uint8_t Month, Day, Hour, Minute, Second, HSeconds;
  uint16_t JulianDay, CurrentLineID, EventNumber;
  uint32_t PingNumber;
  float SoundVelocity;
  float OceanTide;
  float Pressure, ComputedSoundVelocity;
  float ShipSpeed, ShipGyro;
  double ShipYcoordinate, ShipXcoordinate;
  uint8_t FixTimeHour, FixTimeMinute, FixTimeSecond;
  float SensorSpeed;
  double SensorYcoordinate, SensorXcoordinate;
  float SensorDepth, SensorPrimaryAltitude;
  float SensorPitch, SensorRoll, SensorHeading, Heave, Yaw;
  int32_t AttitudeTimeTag;
};

struct ChannelHeader {
  uint16_t ChannelNumber;
  uint16_t DownsampleMethod;
  float SlantRange, GroundRange, TimeDelay, TimeDuration, SecondsPerPing;
  uint16_t Frequency, InitialGainCode, GainCode;
  uint32_t NumSamples;
};

// Decoders of the fixed layouts; `b` points at the structure's first byte
// (the packet's first byte for attitude and ping headers).
void decode_file_header(const unsigned char *b, FileHeader &h) noexcept;
void decode_packet_header(const unsigned char *b, PacketHeader &h) noexcept;
void decode_attitude(const unsigned char *b, Attitude &a) noexcept;
void decode_ping_header(const unsigned char *b, PingHeader &p) noexcept;
void decode_channel_header(const unsigned char *b, ChannelHeader &c) noexcept;

// An attitude packet is read only at its exact length; any other is skipped.
[[nodiscard]] inline bool is_attitude(const PacketHeader &h) noexcept {
  return h.HeaderType == kTypeAttitude && h.NumBytesThisRecord == kAttitudeSize;
}

// A sensor position of exactly 0/0 is a recorder that had no fix yet, not a
// position: it must feed no navigation list.
[[nodiscard]] inline bool has_position(const PingHeader &p) noexcept {
  return !(p.SensorXcoordinate == 0.0 && p.SensorYcoordinate == 0.0);
}

// Adds an attitude packet's sample to the descriptor's attitude and heading
// lists; false when they cannot keep it (memory run out), as pings after it
// would then be turned without it.
[[nodiscard]] bool keep_attitude(int verbose, qz_io_descriptor &d, const Attitude &a);

// Reads and decodes the 1024-byte file header; false on a short read.
bool read_file_header(std::FILE *fp, FileHeader &h);

// Projected navigation (NavUnits 0): sets up UTM31N on the descriptor unless
// it already has a projection. False when the file's positions are projected
// and the projection cannot be made (said on standard error); the descriptor
// then has none in use.
bool setup_projection(int verbose, qz_io_descriptor &d, const FileHeader &h);

// Reads up to n bytes into `to` as fread does, returning how many: copied
// straight from the stream's buffer when it holds them all (most packet
// parts), which costs far less than the call.
std::size_t read_buffered(std::FILE *fp, void *to, std::size_t n);

// Finds the next packet header by its magic bytes and decodes it into `h`
// (the 14 bytes are also left in `raw`; `skipped` counts the bytes passed
// over before them). A header with too many channels is reported at verbose 1
// and above and marked with type 99 and length 0. False at the end of data.
bool find_packet(int verbose, std::FILE *fp, PacketHeader &h, unsigned char raw[kPacketHeaderSize],
                 long long &skipped);

// Discards the rest of a packet (its length less the 14 header bytes) in
// blocks; false when the data ends first.
bool skip_packet(std::FILE *fp, const PacketHeader &h);

}  // namespace qz::xtf

#endif
