// Format 58: datagram frame, label test, dispatch tables, output buffer,
// ping slot choice, work area and the writing dispatch.
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_models.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace qz::em710 {

namespace {

// Frames raw datagrams and routes them: it tests four-byte labels, settles a file's byte order,
// maps type bytes to readers and record kinds to writers, and sends finished datagrams to the
// file. A write runs from qzr_em710raw_wr_data through writer_for to a codec, which fills a
// DatagramOut; put_written then hands the bytes on. The output buffer and its capacity live in the
// descriptor's WorkArea and so outlast a single write. The allocation entry point has to run
// first, since it creates that area and marks the byte order as unknown.
constexpr std::array<bool, 256> make_type_table() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'0', '1', '2', '3', 'A', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'N', 'O', 'P',
                          'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'e', 'f', 'h', 'i', 'k', 'n', 'p', 's'})
    t[c] = true;
  for (unsigned c = 0xE1; c <= 0xE4; ++c) t[c] = true;
  return t;
}
// A true entry only means that a label with this byte is accepted. Whether a codec reads the type
// is decided by reader_for, from the codec lists.
constexpr auto kTypes = make_type_table();

// Highest record kind a writer can be listed for.
constexpr int kMaxKind = 127;

constexpr CodecFamily kCodecFamilies[] = {
    {"installation start and stop", install_codecs},
    {"PU status and runtime parameters", runtime_codecs},
    {"clock, tide, height and heading", clock_codecs},
    {"surface sound speed, tilt and sound velocity profiles", svp_codecs},
    {"attitude, network attitude and position", motion_codecs},
    {"bathymetry, raw range and angle, quality factors", survey_codecs},
    {"seabed image and water column", seabed_codecs},
    {"extra parameters", extra_codecs},
};

// Lookup by type byte and by kind, built from the codec list at first use;
// a later entry for the same key replaces an earlier one.
struct Tables {
  // Entries start out empty, and the null function pointer in them is how reader_for and
  // writer_for recognise a key that no codec listed.
  std::array<ReadEntry, 256> readers{};
  std::array<WriteEntry, kMaxKind + 1> writers{};
  Tables() noexcept {
    for (const CodecFamily &family : kCodecFamilies) {
      const Codecs c = family.entries();
      for (const ReadEntry &e : c.readers) readers[e.type_byte] = e;
      // A kind outside 0 to 127 is dropped here instead of indexing past the array; writer_for
      // refuses the same range.
      for (const WriteEntry &e : c.writers)
        if (e.kind >= 0 && e.kind <= kMaxKind) writers[e.kind] = e;
    }
  }
};

const Tables &tables() noexcept {
  // A function-local static is built once, on the first call, even if several threads arrive
  // together.
  static const Tables t;
  return t;
}

}  // namespace

bool valid_sonar(int sonar) noexcept {
  return accepted_model(sonar);
}

bool valid_type_byte(unsigned type_byte) noexcept {
  // The range test has to come first: 0x149 would otherwise index past the 256 entries.
  return type_byte < 256 && kTypes[type_byte];
}

std::span<const CodecFamily> codecs() noexcept {
  return kCodecFamilies;
}

const ReadEntry *reader_for(unsigned type_byte) noexcept {
  if (type_byte >= 256) return nullptr;
  const ReadEntry &e = tables().readers[type_byte];
  return e.read != nullptr ? &e : nullptr;
}

const WriteEntry *writer_for(int kind, int type) noexcept {
  if (kind < 0 || kind > kMaxKind) return nullptr;
  const WriteEntry &e = tables().writers[kind];
  if (e.write == nullptr) return nullptr;
  // A required type of 0 fits whatever type the store holds; another value must equal it, or the
  // kind counts as having no writer.
  if (e.required_type != 0 && e.required_type != type) return nullptr;
  return &e;
}

// ---- Output buffer ---------------------------------------------------------

unsigned char *DatagramOut::grow_slow(std::size_t n) {
  // After one failed allocation further growth is refused, so a codec can put field after field
  // unchecked and put_written tests ok() once at the end.
  if (!ok_) return nullptr;
  if (size_ + n > *cap_) {
    // Doubling from the present capacity, or from 65536 when there is none: a need of 200000 bytes
    // goes 65536, 131072, 262144.
    std::size_t cap = *cap_ > 0 ? *cap_ : 65536;
    while (cap < size_ + n) cap *= 2;
    int error = QZ_ERROR_NONE;
    if (QZ_REALLOCD(0, cap, buf_, &error) != QZ_SUCCESS) {
      *cap_ = 0;
      ok_ = false;
      return nullptr;
    }
    *cap_ = cap;
  }
  // Taken only after the reallocation, which may move the block. For the same reason a pointer
  // from an earlier call must not be used after a later one.
  unsigned char *p = *buf_ + size_;
  size_ += n;
  return p;
}

void DatagramOut::bytes(const void *src, std::size_t n) {
  // Leaving early also keeps a null src with length 0 away from memcpy.
  if (n == 0) return;
  unsigned char *p = grow(n);
  if (p) std::memcpy(p, src, n);
}

void DatagramOut::zeros(std::size_t n) {
  if (n == 0) return;
  unsigned char *p = grow(n);
  if (p) std::memset(p, 0, n);
}

void DatagramOut::begin(unsigned type_byte, int sonar) {
  // An offset, not a pointer, because the buffer can move before end() comes back to fill in the
  // length, written here as 0.
  start_ = size_;
  put<uint32_t>(0);
  put<uint8_t>(0x02);
  put<uint8_t>(static_cast<uint8_t>(type_byte));
  put<uint16_t>(static_cast<uint16_t>(sonar));
}

int put_written(int verbose, qz_io_descriptor *d, const DatagramOut &out, int status, int *error) {
  // Tested before status because a codec may report success although its bytes found no room. If
  // the codec itself failed, its status and error go back unchanged and nothing is written.
  if (!out.ok()) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  if (status != QZ_SUCCESS) return status;
  std::size_t size = out.size();
  if (qz_fileio_put(verbose, d, reinterpret_cast<const char *>(out.data()), &size, error) != QZ_SUCCESS ||
      size != out.size()) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

void DatagramOut::end() {
  if (!ok_) return;
  unsigned sum = 0;
  // The sum starts after the four length bytes and the 0x02, and stops before the 0x03. With a
  // 14-byte body it covers 17 bytes: type, two of sonar, and the body.
  for (std::size_t i = start_ + 5; i < size_; ++i) sum += (*buf_)[i];
  put<uint8_t>(0x03);
  put<uint16_t>(static_cast<uint16_t>(sum & 0xFFFF));
  // The length leaves out its own four bytes: 8 + 14 + 3 = 25 bytes in the buffer give 21. ok_ is
  // tested again because the two puts above may have had to grow the buffer.
  if (ok_) qz::put<uint32_t>(*buf_ + start_, static_cast<uint32_t>(size_ - start_ - 4), swap_);
}

int ensure_subrecord(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, SubRecord sub, int *error) {
  using Alloc = int (*)(int, void *, void *, int *);
  bool present = true;
  Alloc alloc = nullptr;
  switch (sub) {
    case SubRecord::None:
      break;
    case SubRecord::ExtraParameters:
      present = store->extraparameters != nullptr;
      alloc = qzsys_simrad3_extraparameters_alloc;
      break;
    case SubRecord::Attitude:
      present = store->attitude != nullptr;
      alloc = qzsys_simrad3_attitude_alloc;
      break;
    case SubRecord::NetAttitude:
      present = store->netattitude != nullptr;
      alloc = qzsys_simrad3_netattitude_alloc;
      break;
    case SubRecord::Heading:
      present = store->heading != nullptr;
      alloc = qzsys_simrad3_heading_alloc;
      break;
    case SubRecord::Ssv:
      present = store->ssv != nullptr;
      alloc = qzsys_simrad3_ssv_alloc;
      break;
    case SubRecord::Tilt:
      present = store->tilt != nullptr;
      alloc = qzsys_simrad3_tilt_alloc;
      break;
    case SubRecord::WaterColumn:
      present = store->wc != nullptr;
      alloc = qzsys_simrad3_wc_alloc;
      break;
  }
  // A part that exists is kept with its contents, so repeated calls allocate once. SubRecord::None
  // needs nothing and succeeds.
  if (present || alloc == nullptr) return QZ_SUCCESS;
  return alloc(verbose, d, store, error);
}

// ---- Ping slots -------------------------------------------------------------

qzsys_simrad3_ping &choose_slot(qzsys_simrad3 *store, int count, int serial) noexcept {
  // A slot with the same count and serial wins at once, then the first empty slot, then the lowest
  // count. With counts 12, 10 and 11 held and none empty, ping 13 takes over the slot of 10.
  int best = 999999999;
  int candidate = -1;
  int chosen = -1;
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES && chosen < 0; ++i) {
    // A slot never used is empty.
    const int state = qz::simrad3::slot_used(*store, i) ? store->pings[i].slot_state : 0;
    const qzsys_simrad3_ping &p = store->pings[i];
    if (state > 0 && p.slot_count == count && p.slot_serial == serial) {
      chosen = i;
    } else if (state > 0 && p.slot_count < best) {
      candidate = i;
      best = p.slot_count;
    } else if (state <= 0 && best > 0) {
      candidate = i;
      // With best at 0, a later slot whose count is 0 or more cannot displace this empty one.
      best = 0;
    }
  }
  if (chosen < 0) chosen = candidate >= 0 ? candidate : 0;
  store->ping_index = chosen;
  qzsys_simrad3_ping &p = qz::simrad3::slot(*store, chosen);
  p.slot_count = count;
  p.slot_serial = serial;
  return p;
}

int check_label(int verbose, qz_io_descriptor *d, const char *label, bool (*type_accepted)(unsigned) noexcept,
                short *type, short *sonar) {
  const auto *b = reinterpret_cast<const unsigned char *>(label);
  // Kept in the descriptor from call to call: -1 is undecided, 1 little-endian, 0 big-endian.
  int &order = d->save_int[kSwapSlot];
  const bool type_ok = b[0] == 0x02 && type_accepted(b[1]);
  // Bytes 0xC6 0x02 give 710 read this way and 50690 the other way round.
  const int sonar_le = b[2] | (b[3] << 8);
  const int sonar_be = (b[2] << 8) | b[3];
  // The order is settled only when exactly one reading is an accepted model. If both or neither
  // are, it stays -1, this label is read as big-endian, and the next one tries again.
  if (type_ok && order == -1) {
    const bool le = valid_sonar(sonar_le);
    const bool be = valid_sonar(sonar_be);
    if (le && !be)
      order = 1;
    else if (be && !le)
      order = 0;
  }
  // The start byte stays in the type value: 0x02 and 'I' make 0x0249.
  const int t = (b[0] << 8) | b[1];
  const int s = order == 1 ? sonar_le : sonar_be;
  *type = static_cast<short>(t);
  *sonar = static_cast<short>(s);
  const bool sonar_ok = valid_sonar(s);

  if (b[0] == 0x02 && !type_ok && sonar_ok) {
    qz_notice_log_problem(verbose, d, QZ_PROBLEM_BADDATAGRAM);
    if (verbose >= 1)
      fprintf(stderr, "Bad datagram type: %4.4hX %4.4hX | %d %d\n", static_cast<unsigned short>(t),
              static_cast<unsigned short>(s), t, s);
    return 0;
  }
  if (type_ok && sonar_ok) {
    // Remembered to stand in for the model of a later surface sound speed datagram that carries 0.
    d->save_int[kGoodSonarSlot] = s;
    return 1;
  }
  // Some sonars write surface sound speed datagrams with model 0.
  if (type_ok && t == QZSYS_SIMRAD3_SURFACESOUNDSPEED && s == 0 && d->save_int[kGoodSonarSlot] != 0) {
    *sonar = static_cast<short>(d->save_int[kGoodSonarSlot]);
    return 1;
  }
  return 0;
}

}  // namespace qz::em710

using namespace qz::em710;

extern "C" {

int qzr_em710raw_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar) {
  return check_label(verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr), label, valid_type_byte, type, sonar);
}

int qzr_alm_em710raw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = qz::simrad3::alloc_store(verbose, &d->own_store, true, error);
  if (status != QZ_SUCCESS) return status;
  status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d->work_area, error);
  if (status != QZ_SUCCESS) {
    // A separate error variable, so that releasing the store does not overwrite the allocation
    // error the caller is to see.
    int e = QZ_ERROR_NONE;
    qzsys_simrad3_deall(verbose, d, &d->own_store, &e);
    return status;
  }
  *static_cast<WorkArea *>(d->work_area) = WorkArea{};
  d->work_area_size = static_cast<int>(sizeof(WorkArea));
  d->save_int[kSwapSlot] = -1;
  d->save_value[0].d = 0.0;
  d->save_value[1].d = 0.0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_em710raw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  // The two buffers go before the area, which holds the only pointers to them used here. The null
  // tests let this run on a descriptor that was only partly set up.
  if (d->work_area != nullptr) {
    auto *w = static_cast<WorkArea *>(d->work_area);
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &w->in, &e);
    QZ_FREED(verbose, &w->out, &e);
    QZ_FREED(verbose, &d->work_area, &e);
  }
  if (d->own_store != nullptr) status = qzsys_simrad3_deall(verbose, d, &d->own_store, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_em710raw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  const WriteEntry *entry = writer_for(store->kind, store->type);
  // Both cases are refused before the work area's buffer is touched, and nothing is written.
  if (entry == nullptr || w == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  // Files this driver writes are little-endian whatever order they were read in.
  DatagramOut out(&w->out, &w->out_capacity, 1);
  const int status = entry->write(verbose, d, store, out, error);
  return put_written(verbose, d, out, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em710raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_em710raw");
  const int status = qzr_em710raw_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  qz::trace::completed(verbose, "qzr_wt_em710raw");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
