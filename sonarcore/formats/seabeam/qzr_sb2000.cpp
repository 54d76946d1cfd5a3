// Drivers of the SeaBeam 2000 formats 32 (bathymetry) and 33 (sidescan):
// labelled records through the shared framing into the store. Bodies after
// the 36-byte header (big-endian):
//
//   format 32 sensor block (<= 32): pitch, roll, gain, correction,
//     surface_vel, pulse_width, attenuation, spare1 (int16 x 8), spare2 (from
//     18 bytes), mode, data_correction, ssv_source (2 chars each, from 20/22/24)
//   format 33 sensor block (<= 32): ping_number (int32), ping_length,
//     pixel_size, ss_min, ss_max, sample_rate, start_time, tot_slice,
//     pixels_ss (int16 x 8), spare_ss (from byte 20)
//   "SR" block: beams_bath, scale_factor, then bath/across_track pairs
//   "SC" block: 'G', one byte per pixel, "GGG"; or "RRRR", 16-bit pixels
//   "SP" block (144): svp_mean (int32), svp_number, svp_spare, 30 depth/speed
//     pairs at 8, then vru1, vru1_port/forward/vert, vru2 ... at 128
//   "TR" block: text
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabeam/qzr_sb2000.h"
#include "sonarcore/formats/seabeam/qzsys_sb2000.h"
#include "sonarcore/formats/seabeam/sb_labelled.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

namespace lab = qz::siolabel;

// Reads and writes labelled sonar records, with one shared path for both formats. Reading finds a
// header, copies it to the store, settles the record's kind, then reads and decodes the sensor
// block and the data block in that order. Writing rebuilds the header from the store and sends out
// blocks of exactly the sizes it announces. The exported entry points only choose the format and
// the store, either the caller's or the descriptor's own, which must have been allocated before
// use.
constexpr int kSensorMax = 32;
// Largest data block accepted; it has room for a 4-byte marker and 2000 pixels of 16 bits.
constexpr int kDataMax = 4004;
// 8 bytes of head, 30 pairs of 4 bytes and 8 values of 2 bytes: 8 + 120 + 16 = 144.
constexpr int kProfileSize = 144;
// One byte less than the store's comment field, so that a terminator always fits.
constexpr int kCommentKept = QZSYS_SB2000_COMMENT_LENGTH - 1;
constexpr int kOldSidescanData = 1000;  // announces a 32-byte sensor block and 1001 data bytes

// Chooses which survey records are accepted and which layouts their sensor and data blocks have.
// Profiles and comments are handled alike in both.
enum class Format { Bathymetry, Sidescan };

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

int16_t be16(const unsigned char *p) {
  return qz::get_be<int16_t>(p);
}

// Returns the data kind, or 0 for a record this format does not take. Profiles and comments pass
// on their label alone, whatever the sensor type; survey data must match both label and sensor.
int accepted_kind(Format f, const lab::Header &h) {
  if (lab::is_code(h.data_type, lab::kLabelProfile)) return QZ_DATA_VELOCITY_PROFILE;
  if (lab::is_code(h.data_type, lab::kLabelComment)) return QZ_DATA_COMMENT;
  if (f == Format::Bathymetry)
    return lab::is_code(h.data_type, lab::kLabelSurvey) && lab::is_code(h.sensor_type, lab::kSensorSb2000Bath)
               ? QZ_DATA_DATA
               : 0;
  return lab::is_code(h.data_type, lab::kLabelSidescan) && lab::is_code(h.sensor_type, lab::kSensorSb2000Side)
             ? QZ_DATA_DATA
             : 0;
}

// Copies the header as read, sizes included. read_record may then change the stored sizes, so
// later steps must use the store's values and not the header's. The two-character codes carry no
// terminator.
void header_to_store(const lab::Header &h, qzsys_sb2000 &s) {
  s.year = h.year;
  s.day = h.day;
  s.min = h.min;
  s.sec = h.sec;
  s.lat = h.lat;
  s.lon = h.lon;
  s.heading = h.heading;
  s.course = h.course;
  s.speed = h.speed;
  s.speed_ps = h.speed_ps;
  s.quality = h.quality;
  s.sensor_size = static_cast<uint16_t>(h.sensor_size);
  s.data_size = static_cast<uint16_t>(h.data_size);
  std::memcpy(s.speed_ref, h.speed_ref, 2);
  std::memcpy(s.sensor_type, h.sensor_type, 2);
  std::memcpy(s.data_type, h.data_type, 2);
}

// Inverse of header_to_store. The sizes come from the store, so corrections made while reading are
// what a rewritten record announces.
lab::Header header_of(const qzsys_sb2000 &s) {
  lab::Header h;
  h.year = s.year;
  h.day = s.day;
  h.min = s.min;
  h.sec = s.sec;
  h.lat = s.lat;
  h.lon = s.lon;
  h.heading = s.heading;
  h.course = s.course;
  h.speed = s.speed;
  h.speed_ps = s.speed_ps;
  h.quality = s.quality;
  h.sensor_size = static_cast<int16_t>(s.sensor_size);
  h.data_size = static_cast<int16_t>(s.data_size);
  std::memcpy(h.speed_ref, s.speed_ref, 2);
  std::memcpy(h.sensor_type, s.sensor_type, 2);
  std::memcpy(h.data_type, s.data_type, 2);
  return h;
}

// Expects the caller's zero-filled 32-byte buffer: the first eight values are taken whatever the
// size, and those past a short block read as zero. The later fields are set only when the block
// reaches their end, so a size of 20 sets spare2 and mode and leaves the other two as they were.
void decode_bath_sensor(const unsigned char *b, int size, qzsys_sb2000 &s) {
  // Without a sensor block, as in a profile or comment, the values from the last ping stay in the
  // store.
  if (size <= 0) return;
  s.pitch = be16(b);
  s.roll = be16(b + 2);
  s.gain = be16(b + 4);
  s.correction = be16(b + 6);
  s.surface_vel = be16(b + 8);
  s.pulse_width = be16(b + 10);
  s.attenuation = be16(b + 12);
  s.spare1 = be16(b + 14);
  if (size >= 18) s.spare2 = be16(b + 16);
  if (size >= 20) std::memcpy(s.mode, b + 18, 2);
  if (size >= 22) std::memcpy(s.data_correction, b + 20, 2);
  if (size >= 24) std::memcpy(s.ssv_source, b + 22, 2);
}

// Fills 24 bytes; the remainder of the block stays as the caller cleared it.
void encode_bath_sensor(const qzsys_sb2000 &s, unsigned char *b) {
  const int16_t v[9] = {s.pitch,       s.roll,        s.gain,   s.correction, s.surface_vel,
                        s.pulse_width, s.attenuation, s.spare1, s.spare2};
  for (int i = 0; i < 9; i++) qz::put_be<int16_t>(b + 2 * i, v[i]);
  std::memcpy(b + 18, s.mode, 2);
  std::memcpy(b + 20, s.data_correction, 2);
  std::memcpy(b + 22, s.ssv_source, 2);
}

// Sets pixels_ss, which decode_sidescan needs to size its copy, so this must run before the data
// block is decoded.
void decode_side_sensor(const unsigned char *b, int size, qzsys_sb2000 &s) {
  if (size <= 0) return;
  s.ping_number = qz::get_be<int32_t>(b);
  s.ping_length = be16(b + 4);
  s.pixel_size = be16(b + 6);
  s.ss_min = be16(b + 8);
  s.ss_max = be16(b + 10);
  s.sample_rate = be16(b + 12);
  s.start_time = be16(b + 14);
  s.tot_slice = be16(b + 16);
  s.pixels_ss = be16(b + 18);
  // The test keeps size - 20 from going negative, which as a size_t would be huge. A full block of
  // 32 offers 12 spare bytes.
  if (size > 20) std::memcpy(s.spare_ss, b + 20, std::min<size_t>(size - 20, sizeof(s.spare_ss)));
}

void encode_side_sensor(const qzsys_sb2000 &s, unsigned char *b) {
  qz::put_be<int32_t>(b, s.ping_number);
  const int16_t v[8] = {s.ping_length, s.pixel_size, s.ss_min,    s.ss_max,
                        s.sample_rate, s.start_time, s.tot_slice, s.pixels_ss};
  for (int i = 0; i < 8; i++) qz::put_be<int16_t>(b + 4 + 2 * i, v[i]);
  std::memcpy(b + 20, s.spare_ss, sizeof(s.spare_ss));
}

// Takes a buffer valid for 144 bytes; read_record zeroes what a short block did not fill.
// svp_number is stored as announced while the loop is held to the store's capacity, so users of
// the arrays must limit the count as well.
void decode_profile(const unsigned char *b, qzsys_sb2000 &s) {
  s.svp_mean = qz::get_be<int32_t>(b);
  s.svp_number = be16(b + 4);
  s.svp_spare = be16(b + 6);
  const int n = std::clamp<int>(s.svp_number, 0, QZSYS_SB2000_SVP);
  for (int i = 0; i < n; i++) {
    s.svp_depth[i] = be16(b + 8 + 4 * i);
    s.svp_vel[i] = be16(b + 10 + 4 * i);
  }
  // The order of the pointers is the order in the block, two bytes apart from 128, where the 30th
  // pair (at 124) ends.
  int16_t *vru[8] = {&s.vru1, &s.vru1_port, &s.vru1_forward, &s.vru1_vert,
                     &s.vru2, &s.vru2_port, &s.vru2_forward, &s.vru2_vert};
  for (int i = 0; i < 8; i++) *vru[i] = be16(b + 128 + 2 * i);
}

void encode_profile(const qzsys_sb2000 &s, unsigned char *b) {
  qz::put_be<int32_t>(b, s.svp_mean);
  qz::put_be<int16_t>(b + 4, s.svp_number);
  qz::put_be<int16_t>(b + 6, s.svp_spare);
  // Same limit as in decode_profile, so an outsized count cannot read past the arrays. Slots
  // without a pair keep the zeros of the caller's block.
  const int n = std::clamp<int>(s.svp_number, 0, QZSYS_SB2000_SVP);
  for (int i = 0; i < n; i++) {
    qz::put_be<int16_t>(b + 8 + 4 * i, s.svp_depth[i]);
    qz::put_be<int16_t>(b + 10 + 4 * i, s.svp_vel[i]);
  }
  const int16_t vru[8] = {s.vru1, s.vru1_port, s.vru1_forward, s.vru1_vert,
                          s.vru2, s.vru2_port, s.vru2_forward, s.vru2_vert};
  for (int i = 0; i < 8; i++) qz::put_be<int16_t>(b + 128 + 2 * i, vru[i]);
}

void decode_comment(const unsigned char *b, int size, qzsys_sb2000 &s) {
  const size_t n = std::min(size, kCommentKept);
  // The text ends at the first zero byte or at the kept length, whichever comes first. Since len
  // is at most one less than the field, the fill below always writes a terminator and also clears
  // the previous comment.
  const size_t len = strnlen(reinterpret_cast<const char *>(b), n);
  std::memcpy(s.comment, b, len);
  std::memset(s.comment + len, 0, QZSYS_SB2000_COMMENT_LENGTH - len);
}

void decode_bathymetry(const unsigned char *b, int size, qzsys_sb2000 &s) {
  int beams = be16(b);
  s.scale_factor = be16(b + 2);
  // Holds the count to the pairs really present: 121 beams announced in 100 bytes give (100 - 4) /
  // 4 = 24. An empty block gives -1, which the clamp turns into 0.
  beams = std::min(beams, (size - 4) / 4);
  // The block may announce more beams than the store holds: they are dropped.
  beams = std::clamp(beams, 0, QZSYS_SB2000_BEAMS);
  // The reduced count is stored, so it agrees with the entries filled below. Entries past it keep
  // their former values.
  s.beams_bath = static_cast<int16_t>(beams);
  for (int i = 0; i < beams; i++) {
    s.bath[i] = be16(b + 4 + 4 * i);
    s.across_track[i] = be16(b + 6 + 4 * i);
  }
}

void encode_bathymetry(const qzsys_sb2000 &s, unsigned char *b) {
  // Limits only the loop; pairs that are not written remain zero in the cleared block.
  const int beams = std::clamp<int>(s.beams_bath, 0, QZSYS_SB2000_BEAMS);
  qz::put_be<int16_t>(b, s.beams_bath);
  qz::put_be<int16_t>(b + 2, s.scale_factor);
  for (int i = 0; i < beams; i++) {
    qz::put_be<int16_t>(b + 4 + 4 * i, s.bath[i]);
    qz::put_be<int16_t>(b + 6 + 4 * i, s.across_track[i]);
  }
}

// Pixels past the block were zeroed before decoding and read as no data.
void decode_sidescan(const unsigned char *b, qzsys_sb2000 &s) {
  // One-byte pixels are packed into the 16-bit array, two to an element. sidescan_type tells which
  // layout ss holds, and it must be checked before the array is indexed.
  auto *bytes = reinterpret_cast<unsigned char *>(s.ss);
  const auto one_byte = [&] {
    s.sidescan_type = 'G';
    const int n = std::clamp<int>(s.pixels_ss, 0, QZSYS_SB2000_PIXELS);
    std::memcpy(bytes, b + 1, n);
  };
  if (b[0] == 'G') {
    // These two sizes fix the count at 1000 whatever the sensor block said: a marker byte and 1000
    // pixels, with or without the three closing bytes.
    if (s.data_size == 1001 || s.data_size == 1004) s.pixels_ss = 1000;
    // encode_sidescan closes the block with three more bytes, 1 + 1000 + 3 = 1004, so the stored
    // size is raised to let a rewritten record hold them.
    if (s.data_size == 1001) s.data_size = 1004;
    one_byte();
  } else if (b[0] == 'R') {
    // The size decides whether an 'R' block really has 16-bit pixels. 1000 pixels need 2000 bytes:
    // a block of 2004 passes, while one of 1004 is taken as one byte per pixel and stored as type
    // 'G'.
    if (2 * s.pixels_ss <= static_cast<int>(s.data_size)) {
      s.sidescan_type = 'R';
      const int n = std::clamp<int>(s.pixels_ss, 0, QZSYS_SB2000_PIXELS);
      for (int i = 0; i < n; i++) s.ss[i] = qz::get_be<uint16_t>(b + 4 + 2 * i);
    } else if (s.pixels_ss <= QZSYS_SB2000_PIXELS) {
      one_byte();
    }
  }
}

// Builds the block for the store and returns its built length.
int encode_sidescan(const qzsys_sb2000 &s, unsigned char *b) {
  // Pixels above the store's capacity are not written; write_block makes up the announced size
  // with zeros.
  const int n = std::clamp<int>(s.pixels_ss, 0, QZSYS_SB2000_PIXELS);
  if (s.sidescan_type == 'G') {
    b[0] = 'G';
    std::memcpy(b + 1, s.ss, n);
    b[n + 1] = b[n + 2] = b[n + 3] = 'G';
    return n + 4;
  }
  if (s.sidescan_type == 'R') {
    std::memset(b, 'R', 4);
    for (int i = 0; i < n; i++) qz::put_be<uint16_t>(b + 4 + 2 * i, s.ss[i]);
    return 4 + 2 * n;
  }
  // With neither type set nothing is built, and the whole data block goes out as zeros.
  return 0;
}

// Common exit of read_record: it copies the kind and error into the descriptor as well as
// returning them, so s.kind and *error must be final before the call.
int finish_read(int verbose, qz_io_descriptor &d, const qzsys_sb2000 &s, const char *name, int status, int *error) {
  d.new_kind = s.kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, name, status, error);
}

// Fills the store step by step, so after a failure part of it may already belong to the new
// record. Only a successful return leaves a complete one.
int read_record(int verbose, qz_io_descriptor &d, qzsys_sb2000 &s, Format f, const char *name, int *error) {
  *error = QZ_ERROR_NONE;
  unsigned char bytes[lab::kHeaderSize];
  // Sizes beyond the blocks, or with the top bit set, are no header.
  const lab::Found found = lab::find_header(d, bytes, lab::Limits{kSensorMax, kDataMax});
  if (found.skipped > 0 && verbose >= 2)
    std::fprintf(stderr, "\ndgb2           DATA SKIPPED: %lld bytes\n", static_cast<long long>(found.skipped));
  if (!found.found) {
    *error = QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, s, name, QZ_FAILURE, error);
  }
  // Its callbacks hold references and it lives until the function returns, so *error has to be set
  // before each return.
  const qz::FrameWatch watch(
      name, "record", [&] { return lab::record_offset(d); }, [&] { return *error == QZ_ERROR_READ_EOF; });
  lab::Header h;
  lab::decode_header(bytes, h);
  header_to_store(h, s);
  const int kind = accepted_kind(f, h);
  // The store already holds this record's header, but its body is passed over so that the next
  // search starts after it. If the data ends during the skip, end of file is reported instead of
  // an unintelligible record.
  if (kind == 0) {
    s.kind = 0;
    *error = lab::skip(d, h.sensor_size) && lab::skip(d, h.data_size) ? QZ_ERROR_UNINTELLIGIBLE : QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, s, name, QZ_FAILURE, error);
  }
  s.kind = kind;
  // Must come before the sizes are copied below, as they set how much is read. An announced 1000
  // becomes 1001 here, and decode_sidescan turns that into 1004 for a 'G' block.
  if (f == Format::Sidescan && kind == QZ_DATA_DATA && s.data_size == kOldSidescanData) {
    s.sensor_size = kSensorMax;
    s.data_size = kOldSidescanData + 1;
  }
  const int sensor_size = s.sensor_size;
  const int data_size = s.data_size;
  // Zeroed in advance because the sensor decoders read fixed fields without regard to the size.
  std::array<unsigned char, kSensorMax> sensor{};
  // The 8 spare bytes matter: an 'R' block passes with 2 * pixels_ss equal to its size, and its
  // pixels start at 4, so reading can run to byte 4008 of a 4004-byte block.
  std::array<unsigned char, kDataMax + 8> data;
  if (!lab::read_block(d, sensor.data(), sensor_size)) {
    *error = QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, s, name, QZ_FAILURE, error);
  }
  // Done before the data block is read, since the sidescan pixels cannot be counted without
  // pixels_ss.
  if (f == Format::Bathymetry)
    decode_bath_sensor(sensor.data(), sensor_size, s);
  else
    decode_side_sensor(sensor.data(), sensor_size, s);
  if (!lab::read_block(d, data.data(), data_size)) {
    *error = QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, s, name, QZ_FAILURE, error);
  }
  // Fields past a short block decode as zero.
  std::memset(data.data() + data_size, 0, data.size() - data_size);
  if (kind == QZ_DATA_COMMENT)
    decode_comment(data.data(), data_size, s);
  else if (kind == QZ_DATA_VELOCITY_PROFILE)
    decode_profile(data.data(), s);
  else if (f == Format::Bathymetry)
    decode_bathymetry(data.data(), data_size, s);
  else
    decode_sidescan(data.data(), s);
  return finish_read(verbose, d, s, name, QZ_SUCCESS, error);
}

// Writes `size` bytes: the first `built` from `block`, zeros after them.
bool write_block(FILE *fp, const unsigned char *block, int built, int size) {
  // The announced size wins over the built length: longer blocks are cut and shorter ones padded.
  // With 1004 built and 2004 announced, 1000 zeros follow, written as 512 and 488.
  const int first = std::min(built, size);
  if (first > 0 && std::fwrite(block, 1, first, fp) != static_cast<size_t>(first)) return false;
  static constexpr unsigned char kZeros[512] = {};
  for (int left = size - std::max(first, 0); left > 0;) {
    const int part = std::min<int>(left, sizeof(kZeros));
    if (std::fwrite(kZeros, 1, part, fp) != static_cast<size_t>(part)) return false;
    left -= part;
  }
  return true;
}

// Leaves the store unchanged; size changes are made on a header copy. The header goes out first,
// so a later failure can leave a partial record in the file.
int write_record(int verbose, qz_io_descriptor &d, const qzsys_sb2000 &s, Format f, const char *name, int *error) {
  *error = QZ_ERROR_NONE;
  lab::Header h = header_of(s);
  // Profiles and comments carry no sensor block: the header must not announce one.
  if (s.kind == QZ_DATA_VELOCITY_PROFILE || s.kind == QZ_DATA_COMMENT) h.sensor_size = 0;
  unsigned char head[lab::kHeaderSize];
  lab::encode_header(h, head);
  bool ok = std::fwrite(head, 1, sizeof(head), d.qzfp) == sizeof(head);
  // Starts as zeros, so whatever an encoder does not fill is written as zeros and not as stray
  // memory.
  std::array<unsigned char, kDataMax + 8> block{};
  if (ok && s.kind == QZ_DATA_DATA) {
    if (s.sensor_size > 0) {
      if (f == Format::Bathymetry)
        encode_bath_sensor(s, block.data());
      else
        encode_side_sensor(s, block.data());
      ok = write_block(d.qzfp, block.data(), kSensorMax, s.sensor_size);
      // The same buffer serves the data block next; without clearing, sensor bytes could show up
      // in beam slots that are not filled.
      block.fill(0);
    }
    if (ok && s.data_size > 0) {
      int built = 0;
      if (f == Format::Bathymetry) {
        encode_bathymetry(s, block.data());
        // Covers every beam slot, not just those in use; the unused ones are zero, as the padding
        // would be.
        built = 4 + 4 * QZSYS_SB2000_BEAMS;
      } else {
        built = encode_sidescan(s, block.data());
      }
      ok = write_block(d.qzfp, block.data(), built, s.data_size);
    }
  } else if (ok && s.kind == QZ_DATA_VELOCITY_PROFILE && s.data_size > 0) {
    encode_profile(s, block.data());
    ok = write_block(d.qzfp, block.data(), kProfileSize, s.data_size);
  } else if (ok && s.kind == QZ_DATA_COMMENT && s.data_size > 0) {
    // Stops at the kept length, so at least one zero byte follows the text in the block, and the
    // built length below includes it.
    const size_t len = strnlen(s.comment, kCommentKept);
    std::memcpy(block.data(), s.comment, len);
    ok = write_block(d.qzfp, block.data(), kCommentKept + 1, s.data_size);
  }
  if (!ok) *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, name, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}

int alloc(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // release frees the work area only when this is not null, so it must be cleared before anything
  // can use it.
  d.work_area = nullptr;
  d.work_area_size = 0;
  d.record_size = 0;
  const int status = qzsys_sb2000_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  // Cleared, so that fields a format never sets (the sidescan of format 32,
  // the beams and attitude of format 33) report nothing.
  if (status == QZ_SUCCESS) std::memset(d.own_store, 0, sizeof(qzsys_sb2000));
  return qz::trace::finish(verbose, name, status, error);
}

int release(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  // A failure here goes to a local code, so the result reported is that of freeing the store.
  if (d.work_area != nullptr) QZ_FREED(verbose, &d.work_area, &e);
  const int status = qzsys_sb2000_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, name, status, error);
}

// A null store pointer selects the descriptor's own store, which exists only after alloc has
// succeeded.
qzsys_sb2000 &target(qz_io_descriptor &d, void *store_ptr) {
  return *static_cast<qzsys_sb2000 *>(store_ptr != nullptr ? store_ptr : d.own_store);
}

}  // namespace

extern "C" {

// Each entry point is a function-try-block closed by QZ_ENTRY_CATCH, because an exception must not
// pass into a C caller.
int qzr_alm_sb2000sb(int verbose, void *sonarcore_ptr, int *error) try {
  return alloc(verbose, sonarcore_ptr, "qzr_alm_sb2000sb", error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sb2000sb(int verbose, void *sonarcore_ptr, int *error) try {
  return release(verbose, sonarcore_ptr, "qzr_dem_sb2000sb", error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sb2000sb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_sb2000sb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // The store is chosen once here, and kName goes along so that traces and messages name the entry
  // that was called.
  return read_record(verbose, d, target(d, store_ptr), Format::Bathymetry, kName, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sb2000sb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sb2000sb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  return write_record(verbose, d, target(d, store_ptr), Format::Bathymetry, kName, error);
}
QZ_ENTRY_CATCH(error)

int qzr_alm_sb2000ss(int verbose, void *sonarcore_ptr, int *error) try {
  // Uses the same store type and clearing as format 32; just the traced name differs.
  return alloc(verbose, sonarcore_ptr, "qzr_alm_sb2000ss", error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sb2000ss(int verbose, void *sonarcore_ptr, int *error) try {
  return release(verbose, sonarcore_ptr, "qzr_dem_sb2000ss", error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sb2000ss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_sb2000ss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  return read_record(verbose, d, target(d, store_ptr), Format::Sidescan, kName, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sb2000ss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sb2000ss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // Must match the format the store was read with, since it decides whether beams or pixels are
  // encoded.
  return write_record(verbose, d, target(d, store_ptr), Format::Sidescan, kName, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
