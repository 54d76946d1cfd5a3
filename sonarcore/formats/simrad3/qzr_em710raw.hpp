// Format 58 driver internals: the datagram dispatch tables, the in-memory
// datagram views the codecs work on, and the field walkers shared by the
// read and write sides of every codec.
//
// A datagram is read whole (length field + length bytes) into the work
// area's buffer; a codec gets the body (the bytes after length, STX, type
// and model) and checks every count against the store and the body size
// before it stores anything. Writers append datagrams to a DatagramOut,
// which closes each one with ETX and checksum and fixes its length.
//
// Each codec file gives its read entries (by type byte) and write entries
// (by record kind) through one function; codecs() lists those functions by
// name, and the reading loop and the writing dispatch consult the tables
// built from that list. A type byte the label test accepts but no codec
// reads is skipped by its length.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_simrad3.h"

extern "C" {
QZ_EXPORT int qzr_alm_em710raw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_em710raw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_em710raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_em710raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710raw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710raw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710raw_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar);
}

namespace qz::em710 {

// Descriptor save_int slots the driver keeps between calls.
inline constexpr int kSwapSlot = 2;        // byte order: -1 unknown, 1 little, 0 big
inline constexpr int kLengthSlot = 3;      // length field of the datagram being read
inline constexpr int kLastTypeSlot = 7;    // type code of the last datagram found
inline constexpr int kLastSonarSlot = 8;   // model of the last datagram found
inline constexpr int kSkipReportSlot = 9;  // skip reports printed for this file
inline constexpr int kGoodSonarSlot = 12;  // model of the last fully valid label

// Bytes of the frame around a body: length(4) STX(1) type(1) model(2) in
// front, ETX(1) checksum(2) behind.
inline constexpr std::size_t kHeaderSize = 8;

// True when the model number is one this format accepts.
bool valid_sonar(int sonar) noexcept;
// True when the type byte (after STX) is one this format accepts.
bool valid_type_byte(unsigned type_byte) noexcept;

// The label test of formats 58 and 59, which differ only in the type bytes
// they accept: learns the byte order, reports a bad type of a valid model,
// and gives a surface sound speed label of model 0 the last valid model.
int check_label(int verbose, qz_io_descriptor *d, const char *label, bool (*type_accepted)(unsigned) noexcept,
                short *type, short *sonar);

// One datagram read into memory. Offsets into `body` are the datagram's
// offsets less kHeaderSize.
struct DatagramIn {
  const unsigned char *body;
  std::size_t size;  // length field - 4: body, tail, ETX and checksum
  int swap;          // 1 little-endian, 0 big-endian
  int type;          // 0x02xx
  int sonar;         // model number from the label
};

// Growable output buffer of one or more datagrams, always the tracked
// allocator's memory owned by the work area.
class DatagramOut {
 public:
  DatagramOut(unsigned char **buffer, std::size_t *capacity, int swap) noexcept
      : buf_(buffer), cap_(capacity), swap_(swap) {}

  // Starts a datagram: length placeholder, STX, type byte, model.
  void begin(unsigned type_byte, int sonar);
  // Ends it: ETX and checksum (type byte through the byte before ETX), and
  // patches the length so that it counts STX through the checksum.
  void end();

  template <typename W>
  void put(W v) {
    unsigned char *p = grow(sizeof(W));
    if (p) qz::put<W>(p, v, swap_);
  }
  void bytes(const void *src, std::size_t n);
  void zeros(std::size_t n);

  bool ok() const noexcept { return ok_; }  // false after a failed allocation
  std::size_t size() const noexcept { return size_; }
  const unsigned char *data() const noexcept { return *buf_; }
  int swap() const noexcept { return swap_; }
  void clear() noexcept { size_ = 0; }

 private:
  // Fields are put one by one: the common case, room left, stays inline.
  unsigned char *grow(std::size_t n) {
    if (ok_ && size_ + n <= *cap_) {
      unsigned char *p = *buf_ + size_;
      size_ += n;
      return p;
    }
    return grow_slow(n);
  }
  unsigned char *grow_slow(std::size_t n);
  unsigned char **buf_;
  std::size_t *cap_;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  int swap_;
  bool ok_ = true;
};

// Puts what a writer left in `out` to the file: a failed allocation is error
// 1, a writer's failure (`status`) stands, and a short write is a failed
// write, never an end of data.
int put_written(int verbose, qz_io_descriptor *d, const DatagramOut &out, int status, int *error);

// Field walkers: one layout function per datagram part, written once as a
// template over the direction, reads (Decode) and writes (Encode) the same
// fields in the same order. W is the wire type, the store field keeps its
// own type.
struct Decode {
  qz::Reader r;
  template <typename W, typename T>
  void f(T &v, const char * = nullptr) noexcept {
    v = static_cast<T>(r.read<W>());
  }
  void skip(std::size_t n) noexcept { r.skip(n); }
};

struct Encode {
  DatagramOut &o;
  template <typename W, typename T>
  void f(const T &v, const char * = nullptr) {
    o.put<W>(static_cast<W>(v));
  }
  void skip(std::size_t n) { o.zeros(n); }
};

// One fix of a position datagram.
struct NavFix {
  double t = 0.0;    // seconds since 1970
  double lon = 0.0;  // degrees
  double lat = 0.0;
  int speed = 0xFFFF;   // speed over ground, cm/s; 0xFFFF: not given
  int course = 0xFFFF;  // course over ground, 0.01 degree; 0xFFFF: not given
};

// Which positioning system feeds the navigation list, and what pings
// recorded before its first fix are placed from.
struct Navigation {
  bool looked_ahead = false;  // the file was searched ahead for its fixes
  bool active_seen = false;   // a position datagram marks its system active
  int first_system = 0;       // 1 + system number standing in when none is marked
  int nfirst = 0;
  NavFix first[2];     // first fixes of the feeding system
  int speed = 0xFFFF;  // speed of the feeding system's last fix, cm/s
};

// The driver's work area: one buffer for the datagram being read, one for
// the datagrams being written. Both grow to the largest datagram seen and
// are then reused, so steady-state reading allocates nothing.
struct WorkArea {
  unsigned char *in = nullptr;
  std::size_t in_capacity = 0;
  unsigned char *out = nullptr;
  std::size_t out_capacity = 0;
  Navigation nav;
  // Byte count at the first datagram of the ping each slot is gathering.
  std::array<int, QZSYS_SIMRAD3_NUM_PING_STRUCTURES> ping_start{};
};

// Reads n bytes from the data file (false on a short read), counting them in
// the descriptor's byte count.
bool read_exact(int verbose, qz_io_descriptor *d, void *buffer, std::size_t n, int *error);
// Reads a datagram body of n bytes into the work area's input buffer.
bool read_body(int verbose, qz_io_descriptor *d, WorkArea &w, std::size_t n, int *error);
// At the end of the file, a ping still waiting for the datagrams that would
// complete it is lost: says so (as `function`), with the offset of its first
// datagram, and drops it so that a read past the end says nothing more.
void report_open_ping(qz_io_descriptor *d, qzsys_simrad3 &store, const WorkArea &w, const char *function);

// Feeds the position record in the store to the navigation and heading
// lists when its system feeds navigation. A fix off the globe feeds nothing
// and is unintelligible (status 0, error -9); a fix the lists cannot keep
// fails the record (error 1).
int feed_position(int verbose, qz_io_descriptor *d, WorkArea &w, const qzsys_simrad3 &store, int *error);

// Position (degrees) and speed (km/h) of a ping at time t with heading
// `heading`; longitude and latitude are both 0 when no fix is known. Fails
// (error 1) when the first fixes found ahead could not be kept.
int ping_position(int verbose, qz_io_descriptor *d, WorkArea &w, double t, double heading, double *lon, double *lat,
                  double *speed, int *error);

// Ping slot for a survey datagram of ping counter `count` and head serial
// `serial`; sets store->ping_index and the slot's identity.
qzsys_simrad3_ping &choose_slot(qzsys_simrad3 *store, int count, int serial) noexcept;

// ---- Dispatch tables -----------------------------------------------------

// What the reading loop does after a reader succeeded.
enum class Role : std::uint8_t {
  Record,       // a record of its own: return it
  PingRaw,      // raw range and angle: part of a ping
  PingQuality,  // quality factor: part of a ping
  PingBath,     // bathymetry: part of a ping, may complete it
  PingSeabed,   // seabed image: part of a ping, may complete it
};

using ReadFn = int (*)(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                       int *error);
using WriteFn = int (*)(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);

// The sub-record a datagram fills; the reading loop makes it before calling
// the reader when the store does not have it yet.
enum class SubRecord : std::uint8_t { None, ExtraParameters, Attitude, NetAttitude, Heading, Ssv, Tilt, WaterColumn };

struct ReadEntry {
  unsigned char type_byte;
  Role role;
  ReadFn read;
  SubRecord sub;
};

// Makes the sub-record when the store lacks it (status and error of the
// allocation).
int ensure_subrecord(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, SubRecord sub, int *error);

struct WriteEntry {
  int kind;           // QZ_DATA_*
  int required_type;  // store type the record must carry, 0 for any
  WriteFn write;
};

// The read entries (by type byte) and write entries (by record kind) of one
// codec file.
struct Codecs {
  std::span<const ReadEntry> readers;
  std::span<const WriteEntry> writers;
};

// Each codec file lists its entries through one of these; codecs() names
// them all, and the dispatch below is built from that list on first use.
Codecs clock_codecs() noexcept;
Codecs extra_codecs() noexcept;
Codecs install_codecs() noexcept;
Codecs motion_codecs() noexcept;
Codecs runtime_codecs() noexcept;
Codecs seabed_codecs() noexcept;
Codecs survey_codecs() noexcept;
Codecs svp_codecs() noexcept;

struct CodecFamily {
  const char *name;
  Codecs (*entries)() noexcept;
};
std::span<const CodecFamily> codecs() noexcept;

// The entry for a type byte or a record kind (null when no codec has one,
// or when the record's type does not match the entry's required type).
const ReadEntry *reader_for(unsigned type_byte) noexcept;
const WriteEntry *writer_for(int kind, int type) noexcept;

}  // namespace qz::em710

// In a codec file:
//   constexpr qz::em710::ReadEntry kReaders[] = {{'P', Role::Record, read_pos, SubRecord::None}};
//   constexpr qz::em710::WriteEntry kWriters[] = {{QZ_DATA_NAV, 0, write_pos}, ...};
//   Codecs motion_codecs() noexcept { return {kReaders, kWriters}; }
// and one row in codecs() (qzr_em710raw_frame.cpp).

#endif
