// SURF data access over the project's own data set layout (README.md): the
// reader keeps one open data set and its current sounding, the writer makes
// data sets. Every count read from a data set is checked against the record
// sizes, the index and the file sizes; a damaged data set makes the call
// fail and nothing is read out of bounds.
#include "sapi.h"

#include "sonarcore/io/qz_bytes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

// These structs are copied to and from disk byte for byte, so a moved field or new padding would
// shift everything behind it in existing data sets. The swap tables below and the literal head
// lengths 20, 24 and 16 in load_sounding and SAPI_writerAppendSounding rest on the same sizes and
// offsets.
static_assert(sizeof(SurfGlobalData) == 400);
static_assert(sizeof(SurfStatistics) == 104);
static_assert(sizeof(SurfPositionSensor) == 124);
static_assert(sizeof(SurfSoundingData) == 48);
static_assert(sizeof(SurfTransducerParameterTable) == 40);
static_assert(offsetof(SurfAngleTable, beamAngle) == 20);
static_assert(offsetof(SurfCProfileTable, values) == 24);
static_assert(sizeof(SurfCenterPosition) == 16);
static_assert(sizeof(SurfSingleBeamDepth) == 20);
static_assert(sizeof(SurfMultiBeamDepth) == 16);
static_assert(sizeof(SurfMultiBeamTT) == 4);
static_assert(sizeof(SurfMultiBeamReceive) == 8);
static_assert(sizeof(SurfAmplitudes) == 2);
static_assert(sizeof(SurfExtendedAmplitudes) == 8);
static_assert(offsetof(SurfSignalParameters, gainSets) == 16);
static_assert(sizeof(SurfTxParameters) == 16);
static_assert(offsetof(SurfSidescanData, ssData) == 24);

namespace {

constexpr char kSdaMagic[8] = {'Q', 'Z', 'S', 'U', 'R', 'F', '0', '1'};
constexpr char kSixMagic[8] = {'Q', 'Z', 'S', 'U', 'R', 'F', 'I', 'X'};
// Three names, six 32-bit integers, one double and the two fixed records: 48 + 24 + 8 + 400 + 104
// = 584 bytes. The position sensors follow, so with one sensor the stored length is 584 + 124 =
// 708.
constexpr size_t kFileFixed = 3 * SAPI_NAME_LENGTH + 6 * 4 + 8 + sizeof(SurfGlobalData) + sizeof(SurfStatistics);
// Seven of the counts are used; the eighth is written as zero and skipped on reading. These 20
// bytes are also the shortest length load_sounding accepts.
constexpr size_t kSoundingHead = 4 + 2 * 8;  // present bits, eight 16-bit counts
// Reader and writer share this limit, so a sensor count the writer accepts is not refused when the
// data set is opened.
constexpr long kMaxPositionSensors = 4096;
// Stands for "position not known" in DataSet::next and makes load_sounding seek.
constexpr uint64_t kUnknown = ~uint64_t{0};
constexpr size_t kStreamBuffer = 256 * 1024;  // many soundings a read

// The bit positions are part of the disk format: renumbering them would make existing soundings
// read as the wrong records. Centre positions, per-beam records and transmit sets need no bit,
// since a count of zero already says they are absent.
enum Present : uint32_t {
  kSoundingData = 1u << 0,
  kTransducer = 1u << 1,
  kAngles = 1u << 2,
  kCProfile = 1u << 3,
  kSingleBeam = 1u << 4,
  kSignal = 1u << 5,
  kSidescan = 1u << 6,
};

// Numeric fields of a record, big-endian on disk; other bytes are copied.
struct Swap {
  // Offset from the start of the record: referenceOfPositionX is {8, 8} because two chars and six
  // reserved bytes precede it.
  uint16_t at;
  uint8_t width;
};

// The offsets are kept by hand. A numeric field missing from its table would go to disk and come
// back without its byte swap. Arrays inside a record, such as beamAngle, are left out here because
// swap_values handles them.
constexpr Swap kGlobalSwaps[] = {{8, 8}, {16, 8}, {24, 8}};
constexpr Swap kStatisticsSwaps[] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
constexpr Swap kSoundingSwaps[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}};
constexpr Swap kTransducerSwaps[] = {{0, 4}, {4, 4}, {8, 4}};
constexpr Swap kCountHeadSwaps[] = {{0, 2}};  // angle, profile and gain heads
constexpr Swap kCenterSwaps[] = {{0, 4}, {4, 4}, {8, 4}};
constexpr Swap kSingleBeamSwaps[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}};
constexpr Swap kDepthSwaps[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}};
constexpr Swap kFloatSwaps[] = {{0, 4}};
constexpr Swap kReceiveSwaps[] = {{0, 4}, {4, 4}};
constexpr Swap kAmplitudeSwaps[] = {{0, 2}};
constexpr Swap kExtendedSwaps[] = {{0, 4}, {4, 2}, {6, 2}};
constexpr Swap kTxSwaps[] = {{0, 4}, {4, 4}, {8, 4}};
constexpr Swap kSidescanSwaps[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}};

// One number of `width` bytes reversed in place: a byte swap for the usual
// widths, which the compiler turns into one instruction.
template <typename U>
void swap_word(unsigned char *p) {
  // Read as big-endian and written as little-endian, the bytes 12 34 become 34 12 whatever the
  // host. Doing it twice restores them, which is why the same helpers serve both reader and
  // writer.
  qz::put_le<U>(p, qz::get_be<U>(p));
}

void swap_width(unsigned char *p, int width) {
  switch (width) {
    case 1: break;
    case 2: swap_word<uint16_t>(p); break;
    case 4: swap_word<uint32_t>(p); break;
    case 8: swap_word<uint64_t>(p); break;
    // Any other width is reversed byte by byte, so a new entry in a swap table works without a
    // case of its own.
    default: std::reverse(p, p + width);
  }
}

void swap_fields(unsigned char *p, std::span<const Swap> swaps) {
  for (const Swap &s : swaps) swap_width(p + s.at, s.width);
}

// Values of `width` bytes, `n` of them, reversed in place.
void swap_values(unsigned char *p, size_t n, int width) {
  // Beam angles, profile values and gain sets are 4-byte floats and take this loop, which avoids a
  // switch for each value.
  if (width == 4) {
    for (size_t i = 0; i < n; i++) swap_word<uint32_t>(p + 4 * i);
    return;
  }
  for (size_t i = 0; i < n; i++) swap_width(p + i * width, width);
}

uint32_t get_u32(const unsigned char *p) { return qz::get_be<uint32_t>(p); }
uint16_t get_u16(const unsigned char *p) { return qz::get_be<uint16_t>(p); }
uint64_t get_u64(const unsigned char *p) { return qz::get_be<uint64_t>(p); }
void put_u32(std::vector<unsigned char> &out, uint32_t v) {
  // Shifting from the top byte down gives big-endian output without regard to the host's byte
  // order.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}
void put_u16(std::vector<unsigned char> &out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}
void put_u64(std::vector<unsigned char> &out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v >> 32));
  put_u32(out, static_cast<uint32_t>(v));
}
void put_i32(std::vector<unsigned char> &out, long v) {
  // Keeps the low 32 bits. A negative count survives: -1 is stored as four 0xFF bytes and
  // sign-extended again by the i32 lambda in read_file_records.
  put_u32(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
}
void put_f64(std::vector<unsigned char> &out, double v) {
  uint64_t u;
  // Takes the bit pattern, not a converted number, so the reader gets back exactly the same
  // double.
  std::memcpy(&u, &v, 8);
  put_u64(out, u);
}

// Appends a record's bytes, big-endian where the swaps say.
void put_record(std::vector<unsigned char> &out, const void *record, size_t size, std::span<const Swap> swaps) {
  // An offset is kept, not a pointer, because the insert may move the vector's storage.
  const size_t at = out.size();
  const auto *p = static_cast<const unsigned char *>(record);
  out.insert(out.end(), p, p + size);
  swap_fields(out.data() + at, swaps);
}

// A record with a 16-bit count at its start, a head of `head` bytes and
// `n` values of `value_size` bytes (made of `width`-byte numbers) at
// `values`; the count written is n.
void put_counted(std::vector<unsigned char> &out, const void *record, size_t head, const void *values, size_t n,
                 size_t value_size, int width, std::span<const Swap> head_swaps) {
  const size_t at = out.size();
  const auto *p = static_cast<const unsigned char *>(record);
  out.insert(out.end(), p, p + head);
  const uint16_t count = static_cast<uint16_t>(n);
  // Replaces the record's own count, which may exceed what the caller allows: with 2000 beams
  // stated and n = 1440, 1440 is stored. It is put in host order here and must precede
  // swap_fields, whose head table reverses it.
  std::memcpy(out.data() + at, &count, 2);
  swap_fields(out.data() + at, head_swaps);
  const auto *v = static_cast<const unsigned char *>(values);
  out.insert(out.end(), v, v + n * value_size);
  // n counts values, not numbers: 3 gain sets of 8 bytes hold 3 * 8 / 4 = 6 floats to swap.
  if (width > 1) swap_values(out.data() + at + head, n * value_size / width, width);
}

bool regular_size(const std::string &path, int64_t *size) {
  struct stat st {};
  // Directories, pipes and devices are refused, since the size found here is the bound that later
  // length checks compare with.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  return true;
}

// Bounded reading of one sounding's bytes.
class Cursor {
 public:
  Cursor(const unsigned char *p, size_t n) : p_(p), n_(n) {}
  const unsigned char *take(size_t k) {
    // Comparing with the bytes left avoids the overflow that at_ + k could have. at_ stays at or
    // below n_, so the subtraction cannot wrap. A refused take leaves the position where it was.
    if (k > n_ - at_) return nullptr;
    const unsigned char *r = p_ + at_;
    at_ += k;
    return r;
  }
  // True when the bytes are used up exactly; load_sounding treats leftover bytes as damage.
  bool done() const { return at_ == n_; }

 private:
  const unsigned char *p_;
  size_t n_;
  size_t at_ = 0;
};

// A record of variable length in storage at least as large as its type.
template <class T>
struct Counted {
  // The vector keeps its storage from sounding to sounding, so a pointer from get() may be left
  // dangling once make() has to grow it.
  std::vector<unsigned char> bytes;
  bool present = false;
  T *get() { return present ? reinterpret_cast<T *>(bytes.data()) : nullptr; }
  // Storage whose first `size` bytes the caller fills; the rest is zeros.
  unsigned char *make(size_t size) {
    // Room for the whole type even when few values are stored, so the full declared array may be
    // accessed. With 2 beams, 20 + 8 = 28 bytes are filled and the rest of the 5780 are cleared,
    // which also wipes values of an earlier sounding. A larger size gets the room it asks for.
    const size_t room = std::max(size, sizeof(T));
    bytes.resize(room);
    std::memset(bytes.data() + size, 0, room - size);
    present = true;
    return bytes.data();
  }
};

template <class T>
struct Fixed {
  // Holds the last value read even when present is false; get() is what hides it.
  T value{};
  bool present = false;
  T *get() { return present ? &value : nullptr; }
};

// State of the one open data set. Its getters hand out pointers straight into these members, so
// replacing or resizing a member ends the life of pointers given out before.
struct DataSet {
  FILE *sda = nullptr;
  int64_t sda_size = 0;
  uint64_t next = kUnknown;  // where the stream stands after the last sounding read
  // The stream uses this memory through setvbuf, so sda must be closed before the DataSet is
  // deleted, as SAPI_open and SAPI_close do.
  std::vector<char> stream_buffer = std::vector<char>(kStreamBuffer);  // outlives the stream
  // Start of each sounding in the .sda file, at its length field, in index order.
  std::vector<uint64_t> offsets;
  // Index of the sounding loaded; -1 when the data set has none, and offsets.size() after a
  // damaged one. Both values make SAPI_nextSounding refuse to go on.
  long current = -1;
  int verbose = 0;
  // file-wide
  char ship[SAPI_NAME_LENGTH + 1] = {};
  char sounder[SAPI_NAME_LENGTH + 1] = {};
  char type[SAPI_NAME_LENGTH + 1] = {};
  long nr_beams = 0, pos_rad = 0, nr_svp = 0, nr_events = 0, nr_polygon = 0;
  double start_time = 0.0;
  SurfGlobalData global{};
  SurfStatistics statistics{};
  std::vector<SurfPositionSensor> sensors;
  // current sounding
  std::vector<unsigned char> raw;
  Fixed<SurfSoundingData> sounding;
  Fixed<SurfTransducerParameterTable> transducer;
  Counted<SurfAngleTable> angles;
  Counted<SurfCProfileTable> cprofile;
  Fixed<SurfSingleBeamDepth> single;
  Counted<SurfSignalParameters> signal;
  Counted<SurfSidescanData> sidescan;
  std::vector<SurfCenterPosition> centers;
  std::vector<SurfMultiBeamDepth> depths;
  std::vector<SurfMultiBeamTT> traveltimes;
  std::vector<SurfMultiBeamReceive> receive;
  std::vector<SurfAmplitudes> amplitudes;
  std::vector<SurfExtendedAmplitudes> extended;
  std::vector<SurfTxParameters> tx;
};

// Set only by a successful SAPI_open and reset by SAPI_close; null means that no data set is open.
// There is no locking, so calls from several threads have to be serialised by the caller.
DataSet *g_open = nullptr;

void complain(const char *what) {
  std::fprintf(stderr, "SAPI: %s\n", what);
}

// A fixed-size record from the cursor into `out`.
template <class T>
bool take_fixed(Cursor &c, T *out, std::span<const Swap> swaps) {
  const unsigned char *p = c.take(sizeof(T));
  if (p == nullptr) return false;
  // Swapping happens in a local copy, so `out` is written once, with finished values, and stays as
  // it was when the bytes run out.
  unsigned char tmp[sizeof(T)];
  std::memcpy(tmp, p, sizeof(T));
  swap_fields(tmp, swaps);
  std::memcpy(static_cast<void *>(out), tmp, sizeof(T));
  return true;
}

// A record with a 16-bit count at its start and `value_size`-byte values.
template <class T>
bool take_counted(Cursor &c, Counted<T> &rec, size_t head, size_t value_size, int width,
                  std::span<const Swap> head_swaps, size_t count_at2 = 0) {
  const unsigned char *h = c.take(head);
  if (h == nullptr) return false;
  size_t n = get_u16(h);
  // count_at2 is the offset of a second count, 0 meaning none, as offset 0 is the first count. For
  // a sidescan record it is 2: 300 port and 200 starboard samples give n = 500.
  if (count_at2 != 0) n += get_u16(h + count_at2);
  // The count is held against the bytes left in the sounding, not against the array size declared
  // in T; make() then provides storage for however many there are. It is tested before make(), so
  // a short record does not become present.
  const unsigned char *v = c.take(n * value_size);
  if (v == nullptr) return false;
  unsigned char *out = rec.make(head + n * value_size);
  std::memcpy(out, h, head);
  std::memcpy(out + head, v, n * value_size);
  swap_fields(out, head_swaps);
  if (width > 1) swap_values(out + head, n * value_size / width, width);
  return true;
}

template <int Width>
void swap_fixed_width(unsigned char *p) {
  // Compile-time counterpart of swap_width, so that take_array's loop carries no switch.
  if constexpr (Width == 2)
    swap_word<uint16_t>(p);
  else if constexpr (Width == 4)
    swap_word<uint32_t>(p);
  else if constexpr (Width == 8)
    swap_word<uint64_t>(p);
  else
    swap_width(p, Width);
}

template <const auto &Swaps, size_t... K>
void swap_record(unsigned char *p, std::index_sequence<K...>) {
  (swap_fixed_width<Swaps[K].width>(p + Swaps[K].at), ...);
}

// `n` fixed-size records in one piece; a sounding too short for them all
// fails before any is taken. The swaps are a template argument so that each
// record's swaps unroll into a few byte-swap instructions.
template <const auto &Swaps, class T>
bool take_array(Cursor &c, std::vector<T> &out, size_t n) {
  // Done even for n = 0, which drops the entries of the previous sounding. n comes from a 16-bit
  // count, so at most 65535 records are allocated before the length is tested.
  out.resize(n);
  const unsigned char *p = c.take(n * sizeof(T));
  if (p == nullptr) return false;
  auto *to = reinterpret_cast<unsigned char *>(out.data());
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(to, p, n * sizeof(T));
  constexpr auto each = std::make_index_sequence<std::size(Swaps)>{};
  for (size_t i = 0; i < n; i++) swap_record<Swaps>(to + i * sizeof(T), each);
  return true;
}

// Reads sounding `index` of the open data set into its storage.
bool load_sounding(DataSet &ds, long index) {
  const uint64_t at = ds.offsets[static_cast<size_t>(index)];
  unsigned char len[4];
  if (at + 4 > static_cast<uint64_t>(ds.sda_size)) return false;
  // Soundings read in order follow each other: the stream is there already
  // and keeps its buffer (a seek empties it and costs system calls).
  if (at != ds.next && fseeko(ds.sda, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  // Until the whole sounding is read the stream's position is in doubt. If a read below fails, the
  // value stays unknown and the next load has to seek.
  ds.next = kUnknown;
  if (std::fread(len, 1, 4, ds.sda) != 4) return false;
  const uint64_t length = get_u32(len);
  // Checked before the resize, so a damaged length cannot ask for more memory than the file has
  // bytes.
  if (length < kSoundingHead || at + 4 + length > static_cast<uint64_t>(ds.sda_size)) return false;
  ds.raw.resize(length);
  if (std::fread(ds.raw.data(), 1, length, ds.sda) != length) return false;
  // The length field does not count its own 4 bytes: a sounding at 720 with length 68 ends at 792,
  // where the next one written begins.
  ds.next = at + 4 + length;

  Cursor c(ds.raw.data(), ds.raw.size());
  // Needs no null test, because length was found to be at least kSoundingHead.
  const unsigned char *head = c.take(kSoundingHead);
  const uint32_t present = get_u32(head);
  const size_t n_centers = get_u16(head + 4), n_depths = get_u16(head + 6), n_tt = get_u16(head + 8),
               n_receive = get_u16(head + 10), n_amp = get_u16(head + 12), n_ext = get_u16(head + 14),
               n_tx = get_u16(head + 16);
  // Flags of the Fixed records come straight from the bits. Those of the Counted records start as
  // false and are set by make(), so a record missing from this sounding does not show the previous
  // one's data.
  ds.sounding.present = (present & kSoundingData) != 0;
  ds.transducer.present = (present & kTransducer) != 0;
  ds.angles.present = ds.cprofile.present = ds.signal.present = ds.sidescan.present = false;
  ds.single.present = (present & kSingleBeam) != 0;
  bool ok = true;
  // From here on the order of the takes is the disk order and must match the puts in
  // SAPI_writerAppendSounding. After a first failure `ok` short-circuits the remaining takes, and
  // the caller must discard the partly filled records.
  if (ds.sounding.present) ok = ok && take_fixed(c, &ds.sounding.value, kSoundingSwaps);
  if (ds.transducer.present) ok = ok && take_fixed(c, &ds.transducer.value, kTransducerSwaps);
  if (present & kAngles) ok = ok && take_counted(c, ds.angles, 20, 4, 4, kCountHeadSwaps);
  if (present & kCProfile) ok = ok && take_counted(c, ds.cprofile, 24, 8, 4, kCountHeadSwaps);
  ok = ok && take_array<kCenterSwaps>(c, ds.centers, n_centers);
  if (ds.single.present) ok = ok && take_fixed(c, &ds.single.value, kSingleBeamSwaps);
  ok = ok && take_array<kDepthSwaps>(c, ds.depths, n_depths) && take_array<kFloatSwaps>(c, ds.traveltimes, n_tt) &&
       take_array<kReceiveSwaps>(c, ds.receive, n_receive) && take_array<kAmplitudeSwaps>(c, ds.amplitudes, n_amp) &&
       take_array<kExtendedSwaps>(c, ds.extended, n_ext);
  if (present & kSignal) ok = ok && take_counted(c, ds.signal, 16, 8, 4, kCountHeadSwaps);
  ok = ok && take_array<kTxSwaps>(c, ds.tx, n_tx);
  if (present & kSidescan) ok = ok && take_counted(c, ds.sidescan, 24, 1, 1, kSidescanSwaps, 2);
  // The sounding's length must be exactly what its records take.
  return ok && c.done();
}

void clear_sounding(DataSet &ds) {
  // Used after a failed load, which can leave flags set and arrays sized for records that were not
  // read. Afterwards the getters for the current sounding return null.
  ds.sounding.present = ds.transducer.present = ds.single.present = false;
  ds.angles.present = ds.cprofile.present = ds.signal.present = ds.sidescan.present = false;
  ds.centers.clear();
  ds.depths.clear();
  ds.traveltimes.clear();
  ds.receive.clear();
  ds.amplitudes.clear();
  ds.extended.clear();
  ds.tx.clear();
}

bool read_index(DataSet &ds, const std::string &six) {
  int64_t size = 0;
  // 12 bytes are the magic and the count, the whole of an index without soundings.
  if (!regular_size(six, &size) || size < 12) return false;
  FILE *fp = std::fopen(six.c_str(), "rb");
  if (fp == nullptr) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  const bool got = std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  std::fclose(fp);
  if (!got || std::memcmp(bytes.data(), kSixMagic, 8) != 0) return false;
  const uint64_t n = get_u32(bytes.data() + 8);
  // The size has to fit exactly: 3 offsets make 12 + 24 = 36 bytes. This ties n to the real file
  // size before offsets is resized. The sum is done in 64 bits, so a 32-bit count cannot overflow
  // it.
  if (12 + 8 * n != static_cast<uint64_t>(size)) return false;
  ds.offsets.resize(n);
  for (uint64_t i = 0; i < n; i++) ds.offsets[i] = get_u64(bytes.data() + 12 + 8 * i);
  return true;
}

// Needs the stream at the start of the .sda file and ds.offsets already filled, because it ends by
// checking the offsets against the end of the file-wide records.
bool read_file_records(DataSet &ds) {
  unsigned char head[12];
  if (std::fread(head, 1, 12, ds.sda) != 12 || std::memcmp(head, kSdaMagic, 8) != 0) return false;
  const uint64_t length = get_u32(head + 8);
  if (length < kFileFixed || 12 + length > static_cast<uint64_t>(ds.sda_size)) return false;
  std::vector<unsigned char> b(length);
  if (std::fread(b.data(), 1, length, ds.sda) != length) return false;
  for (char *name : {ds.ship, ds.sounder, ds.type}) {
    // The three names lie one after another, at bytes 0, 16 and 32; the slot is chosen by which
    // member `name` points to.
    const size_t at = name == ds.ship ? 0 : name == ds.sounder ? SAPI_NAME_LENGTH : 2 * SAPI_NAME_LENGTH;
    std::memcpy(name, b.data() + at, SAPI_NAME_LENGTH);
    name[SAPI_NAME_LENGTH] = '\0';
  }
  const unsigned char *p = b.data() + 3 * SAPI_NAME_LENGTH;
  // Reads and steps on, so the calls below must stay in the order in which
  // SAPI_writerSetFileRecords puts the integers.
  auto i32 = [&]() {
    const long v = static_cast<int32_t>(get_u32(p));
    p += 4;
    return v;
  };
  ds.nr_beams = i32();
  ds.pos_rad = i32();
  ds.nr_svp = i32();
  ds.nr_events = i32();
  ds.nr_polygon = i32();
  const long nsensors = i32();
  const uint64_t t = get_u64(p);
  std::memcpy(&ds.start_time, &t, 8);
  p += 8;
  std::memcpy(static_cast<void *>(&ds.global), p, sizeof(SurfGlobalData));
  swap_fields(reinterpret_cast<unsigned char *>(&ds.global), kGlobalSwaps);
  p += sizeof(SurfGlobalData);
  std::memcpy(static_cast<void *>(&ds.statistics), p, sizeof(SurfStatistics));
  swap_fields(reinterpret_cast<unsigned char *>(&ds.statistics), kStatisticsSwaps);
  p += sizeof(SurfStatistics);
  // With the limit tested first, the product stays small, and the length must then match to the
  // byte: 2 sensors need 584 + 248 = 832. That also guarantees the bytes for the memcpy below.
  if (nsensors < 0 || nsensors > kMaxPositionSensors ||
      length != kFileFixed + static_cast<uint64_t>(nsensors) * sizeof(SurfPositionSensor))
    return false;
  // Sensors are copied without swaps, as they hold a name and reserved bytes; the writer passes an
  // empty swap list for them too.
  ds.sensors.resize(static_cast<size_t>(nsensors));
  if (nsensors > 0)
    std::memcpy(static_cast<void *>(ds.sensors.data()), p, ds.sensors.size() * sizeof(SurfPositionSensor));
  // Soundings lie after the file-wide records and inside the file.
  for (uint64_t off : ds.offsets)
    if (off < 12 + length || off + 4 > static_cast<uint64_t>(ds.sda_size)) return false;
  return true;
}

struct Writer {
  FILE *sda = nullptr;
  std::string six;
  // Bytes written to the .sda file so far, which is where the next sounding will start.
  uint64_t at = 0;
  bool file_records = false;
  // Once set it stays set: further writes are refused and SAPI_writerFinish reports the failure.
  bool failed = false;
  std::vector<uint64_t> offsets;
  // Reused by the calls that write to the .sda file; each starts with assign(), which discards the
  // old contents.
  std::vector<unsigned char> buf;
};

bool write_all(Writer &w, const std::vector<unsigned char> &b) {
  if (w.failed || std::fwrite(b.data(), 1, b.size(), w.sda) != b.size()) {
    w.failed = true;
    return false;
  }
  w.at += b.size();
  return true;
}

void put_name(std::vector<unsigned char> &out, const char *name) {
  char field[SAPI_NAME_LENGTH] = {};
  // Longer names are cut to 16 bytes without a terminator, shorter ones are padded with zeros, and
  // a null name gives a field of zeros.
  if (name != nullptr) std::memcpy(field, name, strnlen(name, SAPI_NAME_LENGTH));
  out.insert(out.end(), field, field + SAPI_NAME_LENGTH);
}

template <class T>
T *entry(std::vector<T> &v, long i) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return i >= 0 && i < static_cast<long>(v.size()) ? &v[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

// The header declares SapiWriter as an opaque global type; deriving from Writer gives it its
// members while they stay private to this source.
struct SapiWriter : Writer {};

extern "C" {

int SAPI_open(const char *directory, const char *name, int verbose) {
  if (g_open != nullptr) {
    // One data set per process: switching the open one under its reader
    // would hand it another file's soundings.
    complain("a SURF data set is already open; close it before opening another");
    return 1;
  }
  if (directory == nullptr || name == nullptr || name[0] == '\0') return 1;
  const std::string base = std::string(directory) + "/" + name;
  auto *ds = new DataSet;
  ds->verbose = verbose;
  // The order matters: the size and the index are needed by the later checks, and setvbuf has to
  // come before the first read from the stream. The first sounding is loaded at once, so damage
  // there makes the open fail, while a data set without soundings still opens.
  const bool ok = regular_size(base + ".sda", &ds->sda_size) && read_index(*ds, base + ".six") &&
                  (ds->sda = std::fopen((base + ".sda").c_str(), "rb")) != nullptr &&
                  std::setvbuf(ds->sda, ds->stream_buffer.data(), _IOFBF, kStreamBuffer) == 0 && read_file_records(*ds) &&
                  (ds->offsets.empty() || load_sounding(*ds, 0));
  if (!ok) {
    if (verbose > 0) std::fprintf(stderr, "SAPI: no readable SURF data set %s\n", base.c_str());
    if (ds->sda != nullptr) std::fclose(ds->sda);
    delete ds;
    return 1;
  }
  ds->current = ds->offsets.empty() ? -1 : 0;
  // Published last, so a failed open leaves nothing open and can be tried again.
  g_open = ds;
  return 0;
}

int SAPI_close(void) {
  if (g_open == nullptr) return 1;
  if (g_open->sda != nullptr) std::fclose(g_open->sda);
  delete g_open;
  g_open = nullptr;
  return 0;
}

int SAPI_nextSounding(void) {
  if (g_open == nullptr) return 1;
  DataSet &ds = *g_open;
  const long next = ds.current + 1;
  // At the end `current` does not move, so the last sounding stays readable: with 5 soundings, a
  // call at index 4 returns 1 and keeps index 4.
  if (ds.current < 0 || next >= static_cast<long>(ds.offsets.size())) return 1;
  if (!load_sounding(ds, next)) {
    if (ds.verbose > 0) complain("damaged sounding; the data set ends here");
    clear_sounding(ds);
    // Moves past the end, so later calls fail as well and soundings after the damaged one are not
    // reached.
    ds.current = static_cast<long>(ds.offsets.size());
    return 1;
  }
  ds.current = next;
  return 0;
}

const char *SAPI_getNameOfShip(void) {
  return g_open != nullptr ? g_open->ship : "";
}
const char *SAPI_getNameOfSounder(void) {
  return g_open != nullptr ? g_open->sounder : "";
}
const char *SAPI_getTypeOfSounder(void) {
  return g_open != nullptr ? g_open->type : "";
}
// Counts the index entries; stepping can end earlier when a sounding is damaged.
long SAPI_getNrSoundings(void) {
  return g_open != nullptr ? static_cast<long>(g_open->offsets.size()) : 0;
}
long SAPI_getNrBeams(void) {
  return g_open != nullptr ? g_open->nr_beams : 0;
}
long SAPI_posPresentationIsRad(void) {
  return g_open != nullptr ? g_open->pos_rad : 0;
}
long SAPI_getNrPositionsensors(void) {
  return g_open != nullptr ? static_cast<long>(g_open->sensors.size()) : 0;
}
long SAPI_getNrSoundvelocityProfiles(void) {
  return g_open != nullptr ? g_open->nr_svp : 0;
}
long SAPI_getNrEvents(void) {
  return g_open != nullptr ? g_open->nr_events : 0;
}
long SAPI_getNrPolygonElements(void) {
  return g_open != nullptr ? g_open->nr_polygon : 0;
}
double SAPI_getAbsoluteStartTimeOfProfile(void) {
  return g_open != nullptr ? g_open->start_time : 0.0;
}
// File-wide getters fall back to a zeroed static record and do not return null, unlike the getters
// for the current sounding.
SurfGlobalData *SAPI_getGlobalData(void) {
  static SurfGlobalData none{};
  return g_open != nullptr ? &g_open->global : &none;
}
SurfStatistics *SAPI_getStatistics(void) {
  static SurfStatistics none{};
  return g_open != nullptr ? &g_open->statistics : &none;
}
// A sensor out of range also gets the zeroed record, so a null test cannot detect it; compare with
// SAPI_getNrPositionsensors.
SurfPositionSensor *SAPI_getPositionSensor(long sensor) {
  static SurfPositionSensor none{};
  if (g_open == nullptr || sensor < 0 || sensor >= static_cast<long>(g_open->sensors.size())) return &none;
  return &g_open->sensors[static_cast<size_t>(sensor)];
}

SurfSoundingData *SAPI_getSoundingData(void) {
  return g_open != nullptr ? g_open->sounding.get() : nullptr;
}
SurfTransducerParameterTable *SAPI_getActualTransducerTable(void) {
  return g_open != nullptr ? g_open->transducer.get() : nullptr;
}
SurfAngleTable *SAPI_getActualAngleTable(void) {
  return g_open != nullptr ? g_open->angles.get() : nullptr;
}
SurfCProfileTable *SAPI_getActualCProfileTable(void) {
  return g_open != nullptr ? g_open->cprofile.get() : nullptr;
}
SurfSingleBeamDepth *SAPI_getSingleBeamDepth(void) {
  return g_open != nullptr ? g_open->single.get() : nullptr;
}
SurfSignalParameters *SAPI_getMultibeamSignalParameters(void) {
  return g_open != nullptr ? g_open->signal.get() : nullptr;
}
SurfSidescanData *SAPI_getSidescanData(void) {
  return g_open != nullptr ? g_open->sidescan.get() : nullptr;
}

// `sensor` indexes the positions stored with this sounding. Their number is its own count,
// independent of the file-wide sensor count, so null is possible for a sensor the file lists.
SurfCenterPosition *SAPI_getCenterPosition(long sensor) {
  return g_open != nullptr ? entry(g_open->centers, sensor) : nullptr;
}
SurfMultiBeamDepth *SAPI_getMultiBeamDepth(long beam) {
  return g_open != nullptr ? entry(g_open->depths, beam) : nullptr;
}
SurfMultiBeamTT *SAPI_getMultiBeamTraveltime(long beam) {
  return g_open != nullptr ? entry(g_open->traveltimes, beam) : nullptr;
}
SurfMultiBeamReceive *SAPI_getMultiBeamReceiveParams(long beam) {
  return g_open != nullptr ? entry(g_open->receive, beam) : nullptr;
}
SurfAmplitudes *SAPI_getMultibeamBeamAmplitudes(long beam) {
  return g_open != nullptr ? entry(g_open->amplitudes, beam) : nullptr;
}
SurfExtendedAmplitudes *SAPI_getMultibeamExtendedBeamAmplitudes(long beam) {
  return g_open != nullptr ? entry(g_open->extended, beam) : nullptr;
}
SurfTxParameters *SAPI_getMultibeamTransmitterParameters(long *count) {
  // Set first, so that the caller's count is defined on the null return too.
  if (count != nullptr) *count = 0;
  if (g_open == nullptr || g_open->tx.empty()) return nullptr;
  if (count != nullptr) *count = static_cast<long>(g_open->tx.size());
  return g_open->tx.data();
}

SapiWriter *SAPI_writerCreate(const char *directory, const char *name) {
  if (directory == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  const std::string base = std::string(directory) + "/" + name;
  auto *w = new SapiWriter;
  w->six = base + ".six";
  // An existing .sda of that name is emptied here. The .six is written in SAPI_writerFinish, so a
  // data set that is not finished gets no index from this writer.
  w->sda = std::fopen((base + ".sda").c_str(), "wb");
  if (w->sda == nullptr) {
    delete w;
    return nullptr;
  }
  return w;
}

int SAPI_writerSetFileRecords(SapiWriter *w, const SapiFileRecords *r) {
  if (w == nullptr || r == nullptr || w->file_records || r->nrPositionsensors < 0 ||
      r->nrPositionsensors > kMaxPositionSensors || (r->nrPositionsensors > 0 && r->positionSensors == nullptr))
    return 1;
  std::vector<unsigned char> &b = w->buf;
  b.assign(kSdaMagic, kSdaMagic + 8);
  // Known before the body is built because the record sizes are fixed; read_file_records demands
  // this exact value.
  put_u32(b, static_cast<uint32_t>(kFileFixed + r->nrPositionsensors * sizeof(SurfPositionSensor)));
  put_name(b, r->nameOfShip);
  put_name(b, r->nameOfSounder);
  put_name(b, r->typeOfSounder);
  for (long v : {r->nrBeams, r->posPresentationIsRad, r->nrSoundvelocityProfiles, r->nrEvents, r->nrPolygonElements,
                 r->nrPositionsensors})
    put_i32(b, v);
  put_f64(b, r->absoluteStartTimeOfProfile);
  // Missing records are written as zeros, since the layout has no flag for their absence.
  const SurfGlobalData global = r->globalData != nullptr ? *r->globalData : SurfGlobalData{};
  const SurfStatistics statistics = r->statistics != nullptr ? *r->statistics : SurfStatistics{};
  put_record(b, &global, sizeof(global), kGlobalSwaps);
  put_record(b, &statistics, sizeof(statistics), kStatisticsSwaps);
  for (long i = 0; i < r->nrPositionsensors; i++) put_record(b, &r->positionSensors[i], sizeof(SurfPositionSensor), {});
  // Set even if the write then fails: the bytes may be partly in the file, so a second attempt is
  // refused.
  w->file_records = true;
  return write_all(*w, b) ? 0 : 1;
}

int SAPI_writerAppendSounding(SapiWriter *w, const SapiSounding *s) {
  if (w == nullptr || s == nullptr || !w->file_records) return 1;
  // The order is that of the 16-bit counts on disk, which load_sounding picks out by offset. They
  // are checked before anything is written, so a refused sounding leaves the file unchanged. A
  // count above zero needs its array, as the loops below index it directly.
  const long counts[] = {s->nrCenterPositions, s->nrDepths,        s->nrTraveltimes, s->nrReceiveParams,
                         s->nrAmplitudes,      s->nrExtAmplitudes, s->nrTxSets};
  for (long n : counts)
    if (n < 0 || n > UINT16_MAX) return 1;
  std::vector<unsigned char> &b = w->buf;
  b.assign(4, 0);  // length, filled in below
  uint32_t present = 0;
  if (s->soundingData) present |= kSoundingData;
  if (s->transducerTable) present |= kTransducer;
  if (s->angleTable) present |= kAngles;
  if (s->cProfileTable) present |= kCProfile;
  if (s->singleBeamDepth) present |= kSingleBeam;
  if (s->signalParameters) present |= kSignal;
  if (s->sidescan) present |= kSidescan;
  put_u32(b, present);
  for (long n : counts) put_u16(b, static_cast<uint16_t>(n));
  // The eighth count of the head, which keeps the records starting at byte 20.
  put_u16(b, 0);
  if (s->soundingData) put_record(b, s->soundingData, sizeof(SurfSoundingData), kSoundingSwaps);
  if (s->transducerTable) put_record(b, s->transducerTable, sizeof(SurfTransducerParameterTable), kTransducerSwaps);
  if (s->angleTable)
    put_counted(b, s->angleTable, 20, s->angleTable->beamAngle,
                std::min<size_t>(s->angleTable->actualNumberOfBeams, SAPI_MAX_BEAMS), 4, 4, kCountHeadSwaps);
  if (s->cProfileTable)
    put_counted(b, s->cProfileTable, 24, s->cProfileTable->values,
                std::min<size_t>(s->cProfileTable->numberOfActualValues, SAPI_MAX_CPROFILE), 8, 4, kCountHeadSwaps);
  for (long i = 0; i < s->nrCenterPositions; i++)
    put_record(b, &s->centerPositions[i], sizeof(SurfCenterPosition), kCenterSwaps);
  if (s->singleBeamDepth) put_record(b, s->singleBeamDepth, sizeof(SurfSingleBeamDepth), kSingleBeamSwaps);
  for (long i = 0; i < s->nrDepths; i++) put_record(b, &s->depths[i], sizeof(SurfMultiBeamDepth), kDepthSwaps);
  for (long i = 0; i < s->nrTraveltimes; i++) put_record(b, &s->traveltimes[i], sizeof(SurfMultiBeamTT), kFloatSwaps);
  for (long i = 0; i < s->nrReceiveParams; i++)
    put_record(b, &s->receiveParams[i], sizeof(SurfMultiBeamReceive), kReceiveSwaps);
  for (long i = 0; i < s->nrAmplitudes; i++) put_record(b, &s->amplitudes[i], sizeof(SurfAmplitudes), kAmplitudeSwaps);
  for (long i = 0; i < s->nrExtAmplitudes; i++)
    put_record(b, &s->extAmplitudes[i], sizeof(SurfExtendedAmplitudes), kExtendedSwaps);
  if (s->signalParameters)
    put_counted(b, s->signalParameters, 16, s->signalParameters->gainSets,
                std::min<size_t>(s->signalParameters->nrActualGainSets, SAPI_MAX_GAIN_SETS), 8, 4, kCountHeadSwaps);
  for (long i = 0; i < s->nrTxSets; i++) put_record(b, &s->txSets[i], sizeof(SurfTxParameters), kTxSwaps);
  if (s->sidescan) {
    // Without separate samples the record's own ssData holds them, at most
    // SAPI_MAX_SIDESCAN.
    SurfSidescanData head = *s->sidescan;
    const uint8_t *samples = s->sidescanSamples != nullptr ? s->sidescanSamples : s->sidescan->ssData;
    if (s->sidescanSamples == nullptr) {
      // Port is limited first and starboard gets what remains: 3000 and 2000 become 3000 and 1096,
      // together 4096. The change is made in the copy `head`, so the caller's record keeps its
      // counts.
      head.actualNrOfSsDataPort = std::min<uint16_t>(head.actualNrOfSsDataPort, SAPI_MAX_SIDESCAN);
      head.actualNrOfSsDataStb =
          std::min<uint16_t>(head.actualNrOfSsDataStb, SAPI_MAX_SIDESCAN - head.actualNrOfSsDataPort);
    }
    const size_t n = size_t{head.actualNrOfSsDataPort} + head.actualNrOfSsDataStb;
    // Just the 24 bytes before ssData; the samples follow separately because their number may
    // differ from the array's size.
    put_record(b, &head, 24, kSidescanSwaps);
    b.insert(b.end(), samples, samples + n);
  }
  // The length excludes its own 4 bytes: a sounding holding just SurfSoundingData has 20 + 48 =
  // 68, stored as 00 00 00 44.
  const uint32_t length = static_cast<uint32_t>(b.size() - 4);
  for (int i = 0; i < 4; i++) b[i] = static_cast<unsigned char>(length >> (24 - 8 * i));
  // Must come before write_all, which advances w->at past this sounding.
  w->offsets.push_back(w->at);
  return write_all(*w, b) ? 0 : 1;
}

int SAPI_writerFinish(SapiWriter *w) {
  if (w == nullptr) return 1;
  // A writer that was not given file-wide records counts as failed, since SAPI_open could not read
  // its .sda.
  bool ok = !w->failed && w->file_records;
  // Buffered bytes may reach the disk only now, so a full disk can show up first in fclose.
  if (std::fclose(w->sda) != 0) ok = false;
  std::vector<unsigned char> b(kSixMagic, kSixMagic + 8);
  put_u32(b, static_cast<uint32_t>(w->offsets.size()));
  for (uint64_t off : w->offsets) put_u64(b, off);
  FILE *fp = std::fopen(w->six.c_str(), "wb");
  if (fp == nullptr || std::fwrite(b.data(), 1, b.size(), fp) != b.size()) ok = false;
  if (fp != nullptr && std::fclose(fp) != 0) ok = false;
  // Freed on failure as well; the caller must not use the pointer again whatever the result.
  delete w;
  return ok ? 0 : 1;
}

}  // extern "C"
