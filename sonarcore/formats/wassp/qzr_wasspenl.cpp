// Driver of format 241, WASSP multibeam records: finds framed records,
// decodes them into the WASSP store, pairs a ping's GENBATHY with its
// CORBATHY, and encodes the store's current record again.
//
// Every record is little-endian and opens with a 16-byte header:
//   OFFSET SIZE MEANING
//   0      4    sync word 0x77F9345A
//   4      4    record length, header included
//   8      8    record name ("GENBATHY", ...), no NUL
// The body layouts are the *_fields functions below, in file order; one
// function per record serves the decoder and the encoder. Counts are checked
// against the record length and the store before a body is decoded.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/swathplus/phasemb_recordbuf.hpp"
#include "sonarcore/formats/wassp/qzsys_wassp.h"
#include "sonarcore/formats/wassp/wassp_dump.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Compared after a little-endian read, so the bytes in the file run 5A 34 F9 77.
constexpr uint32_t kSync = 0x77F9345A;
// The length field counts these bytes too, so a record of length L has L - 16 bytes of body. It is
// also the size of the window in which read_data looks for the sync word.
constexpr size_t kHeader = 16;
// Reserved once by qzr_alm_wasspenl; longer records make the buffer grow later.
constexpr size_t kBufferStart = 32768;
// Limit for the beam counts and beam indices of a record, because the per-beam arrays of the store
// are indexed with them.
constexpr uint32_t kBeams = QZSYS_WASSP_BEAMS;
// Written in every checksum field; no reader tests it.
constexpr uint32_t kChecksum = 0x5A5AA5A5;

// Driver state in the descriptor's saved block.
constexpr int kSaveBuffer = 0;       // save_value: the record buffer
constexpr int kSaveBufferAlloc = 1;  // save_value: its length in bytes
// Kept in 64 bits; the descriptor's own position fields receive just its low 32 bits.
constexpr int kSaveOffset = 2;       // save_value: bytes of the file consumed so far

// The values are cast straight to qz::wassp::DumpRecord for tracing, so both enums must list the
// records in the same order.
enum Record { kGenbathy, kCorbathy, kRawsonar, kGenSens, kNvupdate, kWcdNavi, kSensprop, kSysProp, kSysCfg1,
              kMcomment, kUnknown };
// Catches an enumerator added to one enum alone, since that shifts the last value. Two swapped
// enumerators would pass unnoticed.
static_assert(static_cast<int>(qz::wassp::DumpRecord::unknown1) == kUnknown);

struct Name {
  const char *text;
  Record record;
};
// Every text is exactly 8 characters, as record_of compares 8 bytes and the file has no NUL after
// the name.
constexpr std::array<Name, 10> kNames{{{"GENBATHY", kGenbathy}, {"CORBATHY", kCorbathy}, {"RAWSONAR", kRawsonar},
                                       {"GEN_SENS", kGenSens}, {"NVUPDATE", kNvupdate}, {"WCD_NAVI", kWcdNavi},
                                       {"SENSPROP", kSensprop}, {"SYS_PROP", kSysProp}, {"SYS_CFG1", kSysCfg1},
                                       {"MCOMMENT", kMcomment}}};

Record record_of(const unsigned char *name) {
  for (const auto &n : kNames)
    if (std::memcmp(name, n.text, 8) == 0) return n.record;
  // A name not in the table is no error: decode keeps such a record whole and encode writes it
  // back as it was.
  return kUnknown;
}

// Sequential cursor reading a record into the store or writing the store
// into a record.
template <bool Writing>
class Cur {
 public:
  // The cursor knows no end of buffer. Callers compare the record length with the counts, or
  // reserve that length, before they run a *_fields function.
  explicit Cur(unsigned char *p) : p_(p) {}
  template <typename T>
  void v(T &x) {
    // The type of the store member decides how many bytes are moved, so changing a member's type
    // in the store changes the file layout as well.
    if constexpr (Writing)
      qz::put_le<T>(p_, x);
    else
      x = qz::get_le<T>(p_);
    p_ += sizeof(T);
  }
  template <typename T>
  void vs(T *x, size_t n) {
    for (size_t i = 0; i < n; i++) v(x[i]);
  }
  // A 4-byte field the store keeps in 16 bits.
  void u32_in_u16(uint16_t &x) {
    // Reading keeps the low half: 0x00010005 is stored as 5 and would be written back as
    // 0x00000005. The cursor moves 4 bytes either way.
    uint32_t w = x;
    v(w);
    if constexpr (!Writing) x = static_cast<uint16_t>(w & 0xFFFFu);
  }
  void bytes(void *x, size_t n) {
    // With no bytes to copy the array may never have been allocated, and memcpy must not be given
    // a null pointer even for a length of 0.
    if (n == 0) return;
    if constexpr (Writing)
      std::memcpy(p_, x, n);
    else
      std::memcpy(x, p_, n);
    p_ += n;
  }
  void zeros(size_t n) {
    // When reading, the bytes are just passed over.
    if constexpr (Writing) std::memset(p_, 0, n);
    p_ += n;
  }

 private:
  unsigned char *p_;
};

// The order of the calls is the file layout, so a line moved here changes reading and writing
// together and keeps them consistent with each other, but not with existing files.
template <bool W>
void genbathy_fields(Cur<W> &c, qzsys_wassp_genbathy &g) {
  c.v(g.version);
  c.v(g.msec);
  c.v(g.day);
  c.v(g.month);
  c.v(g.year);
  c.v(g.ping_number);
  c.v(g.sonar_model);
  c.v(g.transducer_serial_number);
  c.v(g.number_beams);
  c.v(g.modeflags);
  c.v(g.sampling_frequency);
  c.v(g.acoustic_frequency);
  c.v(g.tx_power);
  c.v(g.pulse_width);
  c.v(g.absorption_loss);
  c.v(g.spreading_loss);
  c.v(g.sample_type);
  c.v(g.sound_velocity);
  // When decoding, number_beams has just been read from the record itself. That is why decode
  // looks at the count in the raw bytes first. Each turn moves 16 bytes, the factor in
  // genbathy_length.
  for (uint32_t i = 0; i < g.number_beams; i++) {
    c.v(g.detection_point[i]);
    c.v(g.rx_angle[i]);
    c.v(g.flags[i]);
    c.v(g.backscatter[i]);
  }
  c.v(g.checksum);
}

template <bool W>
void corbathy_fields(Cur<W> &c, qzsys_wassp_corbathy &b) {
  c.v(b.version);
  c.v(b.msec);
  c.v(b.num_beams);
  c.v(b.ping_number);
  c.v(b.latitude);
  c.v(b.longitude);
  c.v(b.bearing);
  c.v(b.roll);
  c.v(b.pitch);
  c.v(b.heave);
  c.v(b.sample_type);
  c.vs(b.spare, 5);
  // 32 bytes a sounding, the factor in both corbathy lengths. Soundings are not stored by beam
  // number; beam_index says which GENBATHY beam each belongs to.
  for (uint32_t i = 0; i < b.num_beams; i++) {
    c.v(b.beam_index[i]);
    c.v(b.x[i]);
    c.v(b.y[i]);
    c.v(b.z[i]);
    c.v(b.beam_angle[i]);
    c.v(b.backscatter[i]);
    c.v(b.quality[i]);
    c.v(b.fish[i]);
    c.v(b.roughness[i]);
    c.v(b.empty[i]);
    c.v(b.pad[i]);
  }
  c.v(b.checksum);
}

template <bool W>
void rawsonar_head(Cur<W> &c, qzsys_wassp_rawsonar &r) {
  c.v(r.version);
  c.v(r.msec);
  c.v(r.ping_number);
  c.v(r.sample_rate);
  c.v(r.n);
  c.v(r.m);
  c.v(r.tx_power);
  c.v(r.pulse_width);
  c.v(r.sample_type);
}

// The four 4-byte arrays make up the 16 bytes per beam in rawsonar_length, and rawdata adds m
// bytes per beam. rawdata must already hold n * m bytes when decoding.
template <bool W>
void rawsonar_beams(Cur<W> &c, qzsys_wassp_rawsonar &r) {
  for (uint32_t i = 0; i < r.n; i++) c.u32_in_u16(r.spare[i]);
  for (uint32_t i = 0; i < r.n; i++) c.u32_in_u16(r.beam_index[i]);
  c.vs(r.detection_point, r.n);
  c.vs(r.beam_angle, r.n);
  c.bytes(r.rawdata, size_t{r.n} * r.m);
  c.v(r.checksum);
}

template <bool W>
void gen_sens_fields(Cur<W> &c, qzsys_wassp_gen_sens &g) {
  c.v(g.version);
  c.v(g.msec);
  c.v(g.port_number);
  c.v(g.message_length);
  c.bytes(g.message, g.message_length);
  c.v(g.checksum);
}

template <bool W>
void nvupdate_fields(Cur<W> &c, qzsys_wassp_nvupdate &n) {
  c.v(n.version);
  c.v(n.latitude);
  c.v(n.longitude);
  c.v(n.sog);
  c.v(n.cog);
  c.v(n.heading);
  c.v(n.roll);
  c.v(n.pitch);
  c.v(n.heave);
  c.v(n.nadir_depth);
  c.v(n.checksum);
}

template <bool W>
void wcd_navi_head(Cur<W> &c, qzsys_wassp_wcd_navi &w) {
  c.v(w.version);
  c.v(w.latitude);
  c.v(w.longitude);
  c.v(w.num_points);
  c.v(w.bearing);
  c.v(w.msec);
  c.v(w.ping_number);
  c.v(w.sample_type);
}

template <bool W>
void wcd_navi_points(Cur<W> &c, qzsys_wassp_wcd_navi &w) {
  // The file interleaves x, y and magnitude, 12 bytes a point, while the store keeps three arrays.
  for (uint32_t i = 0; i < w.num_points; i++) {
    c.v(w.wcdata_x[i]);
    c.v(w.wcdata_y[i]);
    c.v(w.wcdata_mag[i]);
  }
  c.v(w.checksum);
}

template <bool W>
void sensprop_head(Cur<W> &c, qzsys_wassp_sensprop &p) {
  c.v(p.version);
  c.v(p.flags);
  c.v(p.sea_level_reference);
  c.v(p.element_spacing);
  c.vs(p.spare, 8);
  c.v(p.n);
}

template <bool W>
void sensprop_sensors(Cur<W> &c, qzsys_wassp_sensprop &p) {
  // The 13 fields of a sensor take the 40 bytes that sensprop_length counts for it.
  for (uint32_t i = 0; i < p.n; i++) {
    auto &s = p.sensors[i];
    c.v(s.sensor_type);
    c.v(s.flags);
    c.v(s.port_number);
    c.v(s.device);
    c.v(s.sentence);
    c.v(s.sensor_model);
    c.v(s.latency);
    c.v(s.roll_bias);
    c.v(s.pitch_bias);
    c.v(s.yaw_bias);
    c.v(s.offset_x);
    c.v(s.offset_y);
    c.v(s.offset_z);
  }
  c.v(p.checksum);
}

template <bool W>
void sys_prop_fields(Cur<W> &c, qzsys_wassp_sys_prop &p) {
  c.v(p.version);
  c.v(p.product_type);
  c.v(p.protocol_version);
  c.vs(p.sw_version, 4);
  c.v(p.fw_version);
  c.v(p.hw_version);
  c.v(p.transducer_sn);
  c.v(p.transceiver_sn);
  c.vs(p.spare, 8);
  c.v(p.checksum);
}

// Record lengths from the counts (64-bit: a count from a file may be huge).
uint64_t genbathy_length(uint64_t n) { return 92 + 16 * n; }
// Up to and including the checksum, the least a reader needs. For 100 beams this is 3296 bytes,
// while corbathy_length gives the 3300 that encode declares, with 4 trailing bytes.
uint64_t corbathy_fields_length(uint64_t n) { return 96 + 32 * n; }
uint64_t corbathy_length(uint64_t n) { return 100 + 32 * n; }
// With both counts near the 32-bit limit even the 64-bit product would wrap, so n has to be
// compared with kBeams before this is called on file values.
uint64_t rawsonar_length(uint64_t n, uint64_t m) { return 60 + n * (16 + m); }
uint64_t gen_sens_length(uint64_t l) { return 37 + l; }
constexpr uint64_t kNvupdateLength = 68;
uint64_t wcd_navi_length(uint64_t n) { return 64 + 12 * n; }
uint64_t sensprop_length(uint64_t n) { return 72 + 40 * n; }
constexpr uint64_t kSysPropLength = 96;
uint64_t mcomment_length(uint64_t l) { return 24 + l; }

// ---- the record buffer -------------------------------------------------

// Its length lives in a save_value slot.
struct Buffer : qz::phasemb::RecordBuffer<int64_t> {
  // The object lives for one call, but the memory belongs to the descriptor and stays for the next
  // one until qzr_dem_wasspenl frees it.
  explicit Buffer(qz_io_descriptor &d)
      : RecordBuffer{d.save_value[kSaveBuffer].p, d.save_value[kSaveBufferAlloc].i} {}
  // Growing the buffer can move it, so fetch the pointer after hold or reserve and not before.
  unsigned char *bytes() const { return data<unsigned char>(); }
};

// ---- reading -----------------------------------------------------------

bool get(int verbose, qz_io_descriptor &d, unsigned char *to, size_t n, int *error) {
  size_t size = n;
  return qz_fileio_get(verbose, &d, reinterpret_cast<char *>(to), &size, error) == QZ_SUCCESS;
}

void skip_notice(int verbose, long long skipped, const unsigned char *name) {
  if (verbose < 0) return;
  std::fprintf(stderr,
               "\nThe QZF_WASSPENL module skipped data between identified\n"
               "data records. Something is broken, most probably the data...\n"
               "However, the data may include a data record type that we\n"
               "haven't seen yet, or there could be an error in the code.\n"
               "If skipped data are reported multiple times, \n"
               "we recommend you send a data sample and problem \n"
               "description to the QZ-Suite team \n"
               "(through the project's issue tracker)\n"
               "Have a nice day...\n");
  // The precision in %.8s stops the print after 8 bytes, as the name in the header has no NUL.
  std::fprintf(stderr, "QZF_WASSPENL skipped %lld bytes before record %.8s\n", skipped,
               reinterpret_cast<const char *>(name));
}

void set_record_time(qzsys_wassp &s) {
  const double t = s.genbathy.msec;
  int hour = 0, minute = 0, second = 0, micro = 0;
  // A time of day outside one day (or NaN) cannot be split into clock fields.
  if (std::isfinite(t) && t >= 0.0 && t < 86400000.0 * 2) {
    // Each field is the floor of what the larger ones leave. 45296789.5 ms gives 12 h, then
    // 2096789.5 ms left for 34 min, 56789.5 ms for 56 s, and 789.5 ms becomes 789500 microseconds.
    // When the test above fails, all four stay 0 and the ping keeps its date at midnight.
    hour = static_cast<int>(std::floor(t / 3600000.0));
    minute = static_cast<int>(std::floor((t - 3600000.0 * hour) / 60000.0));
    second = static_cast<int>(std::floor((t - 3600000.0 * hour - 60000.0 * minute) / 1000.0));
    micro = static_cast<int>(1000.0 * (t - 3600000.0 * hour - 60000.0 * minute - 1000.0 * second));
  }
  const int time_i[7] = {s.genbathy.year, s.genbathy.month, s.genbathy.day, hour, minute, second, micro};
  std::memcpy(s.time_i, time_i, sizeof(time_i));
  qz_get_time(0, s.time_i, &s.time_d);
}

// Rebuilds the beam flags of a sonar file's ping (whose flag bytes are
// unset); a ping written by this driver carries its edited flags.
void init_flags(qzsys_wassp &s) {
  auto &c = s.corbathy;
  bool rebuild = false;
  // The sign of unset flags is a sounding with zero depth that is not marked QZ_FLAG_NULL. One
  // such sounding is enough to rebuild the whole ping.
  for (uint32_t i = 0; i < c.num_beams && !rebuild; i++) rebuild = c.z[i] == 0.0f && c.empty[i] != QZ_FLAG_NULL;
  if (!rebuild) return;
  for (uint32_t i = 0; i < c.num_beams; i++) {
    if (c.z[i] == 0.0f) {
      c.empty[i] = QZ_FLAG_NULL;
    } else {
      // Flags of GENBATHY are looked up by beam number, not by the position i of the sounding. Bit
      // 0 marks a good detection here: a flag word of 5 gives QZ_FLAG_NONE, 4 gives a sonar flag.
      const uint32_t j = c.beam_index[i];  // below the beam maximum: checked on reading
      c.empty[i] = (s.genbathy.flags[j] & 1u) != 0 ? QZ_FLAG_NONE : QZ_FLAG_FLAG | QZ_FLAG_SONAR;
    }
  }
}

// Grows a tracked store array to `count` elements when smaller.
bool grow(int verbose, void *pptr, size_t &alloc, size_t count, size_t size, int *error) {
  // Arrays never shrink, so a run of similar records reallocates only when a larger one comes.
  if (alloc >= count) return true;
  if (QZ_REALLOCD(verbose, count * size, pptr, error) != QZ_SUCCESS) {
    // Zero makes the next record allocate afresh and makes encode treat the array as empty.
    alloc = 0;
    return false;
  }
  alloc = count;
  return true;
}

// read_data treats the two failures differently: a refused record ends the call with an error, one
// that found no memory is dropped and the next is read.
enum class Decoded { kOk, kRefused, kNoMemory };

// Decodes the record of length L in `buf` into the store. Refused: a count
// beyond the store or fields past the record's end; nothing is stored.
Decoded decode(int verbose, Record r, unsigned char *buf, uint64_t L, qzsys_wassp &s, int *error) {
  // The cursor starts behind the header, whereas the fixed offsets below, such as buf + 48, count
  // from the start of the record.
  Cur<false> c(buf + kHeader);
  switch (r) {
    case kGenbathy: {
      if (L < genbathy_length(0)) return Decoded::kRefused;
      const uint32_t n = qz::get_le<uint32_t>(buf + 48);
      if (n > kBeams || genbathy_length(n) > L) return Decoded::kRefused;
      genbathy_fields(c, s.genbathy);
      s.kind = QZ_DATA_DATA;
      // Must follow the decoding, since it takes date and milliseconds from the fresh GENBATHY
      // fields.
      set_record_time(s);
      return Decoded::kOk;
    }
    case kCorbathy: {
      if (L < corbathy_fields_length(0)) return Decoded::kRefused;
      // The soundings start at byte 92, which is the 96 of an empty record less its 4-byte
      // checksum; beam_index is the first field of each.
      const uint32_t n = qz::get_le<uint32_t>(buf + 28);
      if (n > kBeams || corbathy_fields_length(n) > L) return Decoded::kRefused;
      // A sounding must name a beam inside the framework's arrays.
      for (uint32_t i = 0; i < n; i++)
        if (qz::get_le<uint32_t>(buf + 92 + 32 * i) >= kBeams) return Decoded::kRefused;
      corbathy_fields(c, s.corbathy);
      s.kind = QZ_DATA_DATA;
      return Decoded::kOk;
    }
    case kRawsonar: {
      if (L < rawsonar_length(0, 0)) return Decoded::kRefused;
      const uint32_t n = qz::get_le<uint32_t>(buf + 36);
      const uint32_t m = qz::get_le<uint32_t>(buf + 40);
      // The order of the two tests matters: the length can be computed without wrapping once n is
      // known to be small.
      if (n > kBeams || rawsonar_length(n, m) > L) return Decoded::kRefused;
      auto &w = s.rawsonar;
      // Done before any field is decoded, so that on failure the old counts are not replaced by
      // ones the array cannot hold.
      if (!grow(verbose, &w.rawdata, w.rawdata_alloc, size_t{n} * m, 1, error)) {
        s.kind = 0;
        return Decoded::kNoMemory;
      }
      rawsonar_head(c, w);
      rawsonar_beams(c, w);
      s.kind = QZ_DATA_WATER_COLUMN;
      return Decoded::kOk;
    }
    case kGenSens: {
      if (L < gen_sens_length(0)) return Decoded::kRefused;
      // The count is a single byte, so no byte order is involved.
      const uint8_t n = buf[32];
      if (n > QZSYS_WASSP_MESSAGE || gen_sens_length(n) > L) return Decoded::kRefused;
      gen_sens_fields(c, s.gen_sens);
      s.kind = QZ_DATA_GEN_SENS;
      return Decoded::kOk;
    }
    case kNvupdate:
      if (L < kNvupdateLength) return Decoded::kRefused;
      nvupdate_fields(c, s.nvupdate);
      s.kind = QZ_DATA_NAV;
      return Decoded::kOk;
    case kWcdNavi: {
      if (L < wcd_navi_length(0)) return Decoded::kRefused;
      const uint32_t n = qz::get_le<uint32_t>(buf + 36);
      // No store limit applies to the points. The record length bounds n, and the arrays grow to
      // fit.
      if (wcd_navi_length(n) > L) return Decoded::kRefused;
      auto &w = s.wcd_navi;
      if (w.wcdata_alloc < n) {
        // Three arrays share one recorded size. Each grow gets its own copy, because the first
        // success would otherwise make the other two look large enough. If any of them fails the
        // shared size becomes 0, so the next record grows all three again.
        size_t ax = w.wcdata_alloc, ay = w.wcdata_alloc, am = w.wcdata_alloc;
        const bool ok = grow(verbose, &w.wcdata_x, ax, n, sizeof(float), error) &&
                        grow(verbose, &w.wcdata_y, ay, n, sizeof(float), error) &&
                        grow(verbose, &w.wcdata_mag, am, n, sizeof(float), error);
        w.wcdata_alloc = ok ? n : 0;
        if (!ok) {
          s.kind = 0;
          return Decoded::kNoMemory;
        }
      }
      wcd_navi_head(c, w);
      wcd_navi_points(c, w);
      s.kind = QZ_DATA_WC_PICKS;
      return Decoded::kOk;
    }
    case kSensprop: {
      if (L < sensprop_length(0)) return Decoded::kRefused;
      const uint32_t n = qz::get_le<uint32_t>(buf + 64);
      if (sensprop_length(n) > L) return Decoded::kRefused;
      auto &p = s.sensprop;
      if (!grow(verbose, &p.sensors, p.sensors_alloc, n, sizeof(qzsys_wassp_sensor), error)) {
        s.kind = 0;
        return Decoded::kNoMemory;
      }
      sensprop_head(c, p);
      sensprop_sensors(c, p);
      s.kind = QZ_DATA_SENSOR_PARAMETERS;
      return Decoded::kOk;
    }
    case kSysProp:
      if (L < kSysPropLength) return Decoded::kRefused;
      sys_prop_fields(c, s.sys_prop);
      s.kind = QZ_DATA_INSTALLATION;
      return Decoded::kOk;
    case kMcomment: {
      if (L < 20) return Decoded::kRefused;
      const uint32_t n = qz::get_le<uint32_t>(buf + 16);
      // The checksum after the text is not decoded.
      if (n > QZSYS_WASSP_COMMENT || 20 + uint64_t{n} > L) return Decoded::kRefused;
      s.mcomment.comment_length = n;
      std::memcpy(s.mcomment.comment_message, buf + 20, n);
      // Clears what a longer earlier comment left behind the new text.
      if (n < QZSYS_WASSP_COMMENT) std::memset(s.mcomment.comment_message + n, 0, QZSYS_WASSP_COMMENT - n);
      s.kind = QZ_DATA_COMMENT;
      return Decoded::kOk;
    }
    case kSysCfg1:
    case kUnknown: {
      auto &raw = r == kSysCfg1 ? s.sys_cfg1 : s.unknown1;
      if (!grow(verbose, &raw.data, raw.alloc, L, 1, error)) {
        s.kind = 0;
        return Decoded::kNoMemory;
      }
      // The header is copied too, so encode can write these records back without start_record.
      std::memcpy(raw.data, buf, L);
      raw.len = L;
      s.kind = r == kSysCfg1 ? QZ_DATA_PARAMETER : QZ_DATA_RAW_LINE;
      return Decoded::kOk;
    }
  }
  return Decoded::kRefused;
}

void trace_decoded(int verbose, Record r, const qzsys_wassp &s) {
  if (verbose >= 5) qz::wassp::dump(stderr, false, static_cast<qz::wassp::DumpRecord>(r), s);
}

int read_data(int verbose, qz_io_descriptor &d, qzsys_wassp &s, int *error) {
  Buffer buffer{d};
  // The offset is counted rather than asked of the stream: ftell costs a
  // system call per record.
  int64_t &offset = d.save_value[kSaveOffset].i;
  // Taken once, before the loop: for a ping this is where the call began reading, ahead of its
  // GENBATHY and not at the CORBATHY.
  d.file_record_pos = static_cast<int>(static_cast<uint32_t>(offset));
  *error = QZ_ERROR_NONE;
  // Every way out passes here, so the byte count is current after a failure as well.
  const auto finish = [&](int status) {
    d.file_bytes_read = static_cast<int>(static_cast<uint32_t>(offset));
    return status;
  };
  // Each turn reads one record. The loop goes round again after a GENBATHY or a record dropped for
  // lack of memory; anything else ends the call.
  for (;;) {
    std::array<unsigned char, kHeader> head{};
    if (!get(verbose, d, head.data(), kHeader, error)) return finish(QZ_FAILURE);
    offset += kHeader;
    int scan_error = QZ_ERROR_NONE;
    // The test looks at the first 4 bytes of the 16-byte window and the reader supplies one byte
    // at a time, so a sync word is found at any alignment. The skipped bytes are added to the
    // offset to keep it in step with the stream.
    const auto scan = qz::frame_scan(
        head, [&](unsigned char &b) { return get(verbose, d, &b, 1, &scan_error); },
        [](const auto &w) { return qz::get_le<uint32_t>(w.data()) == kSync; });
    offset += scan.skipped;
    if (scan.skipped > 0) skip_notice(verbose, scan.skipped, head.data() + 8);
    if (!scan.found) {
      *error = scan_error;
      return finish(QZ_FAILURE);
    }
    const qz::FrameWatch watch("qzr_wasspenl_rd_data", "record", offset - kHeader,
                               [&] { return *error == QZ_ERROR_READ_EOF; });
    const uint32_t L = qz::get_le<uint32_t>(head.data() + 4);
    // A smaller L would make the unsigned L - kHeader wrap: 10 would ask for nearly the whole
    // address space instead of -6 bytes.
    if (L < kHeader) {
      *error = QZ_ERROR_UNINTELLIGIBLE;  // the next call looks for the next sync word
      return finish(QZ_FAILURE);
    }
    if (!buffer.hold(verbose, d, L, L - kHeader, offset, error)) return finish(QZ_FAILURE);
    unsigned char *buf = buffer.bytes();
    // The header goes in front of the body because decode counts its offsets from the record start
    // and may keep the record whole.
    std::memcpy(buf, head.data(), kHeader);
    if (!get(verbose, d, buf + kHeader, L - kHeader, error)) return finish(QZ_FAILURE);
    offset += L - kHeader;
    const Record r = record_of(buf + 8);
    const Decoded result = decode(verbose, r, buf, L, s, error);
    // The record has been consumed completely by now, so the next call goes on at the record
    // behind it.
    if (result == Decoded::kRefused) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return finish(QZ_FAILURE);
    }
    if (result == Decoded::kNoMemory) {
      *error = QZ_ERROR_NONE;  // the record is dropped, reading goes on
      continue;
    }
    trace_decoded(verbose, r, s);
    if (r == kGenbathy) continue;  // waits for its CORBATHY
    if (r == kCorbathy) {
      // The comparison is with the last GENBATHY in the store. Other records may lie between the
      // two and be returned by calls of their own; the pair still matches as long as the same
      // store is passed.
      if (s.corbathy.ping_number != s.genbathy.ping_number) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return finish(QZ_FAILURE);
      }
      // Only after the match, since the flags are rebuilt from the GENBATHY of the same ping.
      init_flags(s);
    }
    return finish(QZ_SUCCESS);
  }
}

// ---- writing -----------------------------------------------------------

unsigned char *start_record(int verbose, Buffer &buffer, const char *name, uint64_t length, int *error) {
  // The length field has 32 bits, so a longer record cannot be declared and is refused before
  // anything is reserved.
  if (length > 0xFFFFFFFFull || !buffer.reserve(verbose, length, error)) {
    if (length > 0xFFFFFFFFull) *error = QZ_ERROR_NO_MEMORY;
    return nullptr;
  }
  unsigned char *buf = buffer.bytes();
  qz::put_le<uint32_t>(buf, kSync);
  qz::put_le<uint32_t>(buf + 4, static_cast<uint32_t>(length));
  std::memcpy(buf + 8, name, 8);
  return buf;
}

bool put(int verbose, qz_io_descriptor &d, const unsigned char *buf, uint64_t n, int *error) {
  size_t size = static_cast<size_t>(n);
  return qz_fileio_put(verbose, &d, reinterpret_cast<const char *>(buf), &size, error) == QZ_SUCCESS;
}

// Encodes record r of the store into the buffer; its length, 0 on failure.
uint64_t encode(int verbose, Buffer &buffer, Record r, qzsys_wassp &s, int *error) {
  const auto body = [&](const char *name, uint64_t length) -> unsigned char * {
    return start_record(verbose, buffer, name, length, error);
  };
  switch (r) {
    case kGenbathy: {
      auto &g = s.genbathy;
      // Encoding alters the store: counts are cut to what the arrays hold, and version and
      // checksum are overwritten. The cut has to come before the length is computed, or the
      // declared length and the written fields would disagree.
      g.number_beams = std::min(g.number_beams, kBeams);
      g.version = 3;
      g.checksum = kChecksum;
      const uint64_t L = genbathy_length(g.number_beams);
      unsigned char *buf = body("GENBATHY", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      genbathy_fields(c, g);
      return L;
    }
    case kCorbathy: {
      auto &b = s.corbathy;
      b.num_beams = std::min(b.num_beams, kBeams);
      b.version = 4;
      b.checksum = kChecksum;
      const uint64_t L = corbathy_length(b.num_beams);
      unsigned char *buf = body("CORBATHY", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      corbathy_fields(c, b);
      // Brings the bytes written up to corbathy_length. The buffer is reused, so without this old
      // contents would go into the file.
      c.zeros(4);  // the record's last four bytes carry nothing
      return L;
    }
    case kRawsonar: {
      auto &w = s.rawsonar;
      w.n = std::min(w.n, kBeams);
      // Reduces the samples per beam until the block fits the array: with 1000 bytes allocated, n
      // = 3 and m = 400, m becomes 333 and 999 bytes are written.
      if (uint64_t{w.n} * w.m > w.rawdata_alloc) w.m = w.n > 0 ? static_cast<uint32_t>(w.rawdata_alloc / w.n) : 0;
      w.version = 2;
      w.checksum = kChecksum;
      // Declares the length of the fields it writes, so other readers can
      // skip the record and a copy is byte-identical.
      const uint64_t L = rawsonar_length(w.n, w.m);
      unsigned char *buf = body("RAWSONAR", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      rawsonar_head(c, w);
      rawsonar_beams(c, w);
      return L;
    }
    case kGenSens: {
      auto &g = s.gen_sens;
      g.message_length = std::min<uint8_t>(g.message_length, QZSYS_WASSP_MESSAGE);
      g.version = 2;
      g.checksum = kChecksum;
      const uint64_t L = gen_sens_length(g.message_length);
      unsigned char *buf = body("GEN_SENS", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      gen_sens_fields(c, g);
      return L;
    }
    case kNvupdate: {
      auto &n = s.nvupdate;
      n.version = 4;
      n.checksum = kChecksum;
      unsigned char *buf = body("NVUPDATE", kNvupdateLength);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      nvupdate_fields(c, n);
      return kNvupdateLength;
    }
    case kWcdNavi: {
      auto &w = s.wcd_navi;
      // An earlier failed allocation leaves wcdata_alloc at 0, and the record is then written
      // without points.
      w.num_points = static_cast<uint32_t>(std::min<size_t>(w.num_points, w.wcdata_alloc));
      w.version = 4;
      w.checksum = kChecksum;
      const uint64_t L = wcd_navi_length(w.num_points);
      unsigned char *buf = body("WCD_NAVI", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      wcd_navi_head(c, w);
      wcd_navi_points(c, w);
      return L;
    }
    case kSensprop: {
      auto &p = s.sensprop;
      p.n = static_cast<uint32_t>(std::min<size_t>(p.n, p.sensors_alloc));
      p.version = 1;
      p.checksum = kChecksum;
      const uint64_t L = sensprop_length(p.n);
      unsigned char *buf = body("SENSPROP", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      sensprop_head(c, p);
      sensprop_sensors(c, p);
      return L;
    }
    case kSysProp: {
      auto &p = s.sys_prop;
      p.version = 1;
      p.checksum = kChecksum;
      unsigned char *buf = body("SYS_PROP", kSysPropLength);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      sys_prop_fields(c, p);
      return kSysPropLength;
    }
    case kMcomment: {
      auto &m = s.mcomment;
      m.comment_length = std::min<uint32_t>(m.comment_length, QZSYS_WASSP_COMMENT);
      m.checksum = kChecksum;
      const uint64_t L = mcomment_length(m.comment_length);
      unsigned char *buf = body("MCOMMENT", L);
      if (buf == nullptr) return 0;
      Cur<true> c(buf + kHeader);
      c.v(m.comment_length);
      c.bytes(m.comment_message, m.comment_length);
      c.v(m.checksum);
      return L;
    }
    case kSysCfg1:
    case kUnknown: {
      auto &raw = r == kSysCfg1 ? s.sys_cfg1 : s.unknown1;
      // A store with no raw record gives 0, which is also the failure value; write_data tells the
      // two apart by *error.
      const size_t L = std::min(raw.len, raw.alloc);
      if (!buffer.reserve(verbose, std::max<size_t>(L, 1), error)) return 0;
      if (L > 0) std::memcpy(buffer.bytes(), raw.data, L);
      return L;
    }
  }
  return 0;
}

int write_data(int verbose, qz_io_descriptor &d, qzsys_wassp &s, int *error) {
  Buffer buffer{d};
  *error = QZ_ERROR_NONE;
  Record r = kUnknown;
  switch (s.kind) {
    // A ping becomes two records, GENBATHY first, because read_data pairs a CORBATHY with the
    // GENBATHY already in the store. The CORBATHY then takes the common path below.
    case QZ_DATA_DATA: {
      if (verbose >= 5) qz::wassp::dump(stderr, true, qz::wassp::DumpRecord::genbathy, s);
      const uint64_t L = encode(verbose, buffer, kGenbathy, s, error);
      if (L == 0) return QZ_FAILURE;
      if (!put(verbose, d, buffer.bytes(), L, error)) return QZ_FAILURE;
      r = kCorbathy;
      break;
    }
    case QZ_DATA_COMMENT: r = kMcomment; break;
    case QZ_DATA_PARAMETER: r = kSysCfg1; break;
    case QZ_DATA_NAV: r = kNvupdate; break;
    case QZ_DATA_SENSOR_PARAMETERS: r = kSensprop; break;
    case QZ_DATA_RAW_LINE: r = kUnknown; break;
    case QZ_DATA_INSTALLATION: r = kSysProp; break;
    case QZ_DATA_WATER_COLUMN: r = kRawsonar; break;
    case QZ_DATA_GEN_SENS: r = kGenSens; break;
    case QZ_DATA_WC_PICKS: r = kWcdNavi; break;
    default: return QZ_SUCCESS;  // no record holds this kind
  }
  if (verbose >= 5) qz::wassp::dump(stderr, true, static_cast<qz::wassp::DumpRecord>(r), s);
  const uint64_t L = encode(verbose, buffer, r, s, error);
  // An empty raw record has nothing to write and counts as success. It is recognised by *error,
  // which was cleared on entry; for other records a length of 0 is a failure.
  if (L == 0) return (r == kSysCfg1 || r == kUnknown) && *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
  return put(verbose, d, buffer.bytes(), L, error) ? QZ_SUCCESS : QZ_FAILURE;
}

}  // namespace

extern "C" {

int qzr_alm_wasspenl(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_wasspenl";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = 0;
  // Cleared before anything can fail, since reserve works on these slots and qzr_dem_wasspenl
  // tests the pointer before freeing it.
  d.save_value[kSaveBuffer].p = nullptr;
  d.save_value[kSaveBufferAlloc].i = 0;
  d.save_value[kSaveOffset].i = 0;
  int status = qzsys_wassp_alloc(verbose, &d, &d.own_store, error);
  if (status == QZ_SUCCESS) {
    Buffer buffer{d};
    status = buffer.reserve(verbose, kBufferStart, error) ? QZ_SUCCESS : QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
// Stands where the function's try block takes its handlers. Parameters such as error can still be
// reached there, locals such as d cannot.
QZ_ENTRY_CATCH(error)

int qzr_dem_wasspenl(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_wasspenl";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;
  if (d.save_value[kSaveBuffer].p != nullptr && QZ_FREED(verbose, &d.save_value[kSaveBuffer].p, &e) != QZ_SUCCESS)
    status = QZ_FAILURE;
  d.save_value[kSaveBufferAlloc].i = 0;
  // Attempted even when freeing the buffer failed, so one failure does not keep the store
  // allocated.
  if (d.own_store != nullptr && qzsys_wassp_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  if (status != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_wasspenl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_wasspenl";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_wassp *>(store_ptr);
  const int status = read_data(verbose, d, s, error);
  // Set on failure too. The kind is then whatever the last decoded record left in the store, so
  // callers have to look at the error first.
  d.new_error = *error;
  d.new_kind = s.kind;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", s.kind);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_wasspenl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_wasspenl";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_wassp *>(store_ptr);
  // The store is passed as modifiable because encode adjusts counts, versions and checksums in it.
  const int status = write_data(verbose, d, s, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
