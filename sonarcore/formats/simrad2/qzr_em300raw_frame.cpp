// Formats 56 and 57: the label check with byte-order detection, the
// datagram table, the work area, the reading loop and the writing dispatch.
//
// Frame of every datagram (offsets from its first byte, file byte order):
//   0  uint32  length: bytes after this field, STX through checksum
//   4  uint8   STX (0x02)
//   5  uint8   type byte
//   6  uint16  model number
//   8  ...     body, beginning with date, msec, counter and serial
//   8+n uint8  ETX (0x03), then the uint16 sum of bytes 5 .. 7+n
#include <algorithm>
#include <array>
#include <cstdio>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

// Models whose labels both formats accept and which tell the byte order.
constexpr int kModels[] = {120, 300, 710, 1002, 2000, 3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3020};

// The same list serves two purposes: deciding the byte order and accepting a model. No listed
// number is the byte-swapped form of another (300 is 0x012C, swapped 0x2C01 or 11265), so one
// label can match in one order at most. Check this again before adding a model.
constexpr bool order_model(int m) noexcept {
  for (int x : kModels)
    if (x == m) return true;
  return false;
}

// Format 57 also takes the older models written by conversion from the
// first-generation formats; they tell no byte order.
constexpr bool accepted_model(Flavor f, int m) noexcept {
  // The extra range applies to format 57 alone and both of its ends are included. These models
  // pass the label check but leave the byte order open, because only order_model is asked about
  // that.
  return order_model(m) || (f == Flavor::Tvx && m >= QZSYS_SIMRAD2_EM12S && m <= QZSYS_SIMRAD2_EM1000);
}

// Every type byte the label check accepts, and what each format does with
// it. Format 57 reads the processed bathymetry and sidescan in place of the
// vendor's.
constexpr ReadEntry kRaw[] = {
    {'0', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'1', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'2', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'3', Role::Record, read_extraparameters, nullptr, SubRecord::ExtraParameters},
    {'A', Role::Record, read_attitude, nullptr, SubRecord::Attitude},
    {'C', Role::Record, read_clock, nullptr, SubRecord::None},
    {'D', Role::Bath, nullptr, read_bath, SubRecord::Survey},
    {'E', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'F', Role::Raw1, nullptr, read_rawbeam, SubRecord::Survey},
    {'G', Role::Record, read_ssv, nullptr, SubRecord::Ssv},
    {'H', Role::Record, read_heading, nullptr, SubRecord::Heading},
    {'I', Role::Install, read_start, nullptr, SubRecord::None},
    {'J', Role::Record, read_tilt, nullptr, SubRecord::Tilt},
    {'K', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'P', Role::Record, read_pos, nullptr, SubRecord::None},
    {'R', Role::Record, read_run_parameter, nullptr, SubRecord::None},
    {'S', Role::Sidescan, nullptr, read_ss, SubRecord::Survey},
    {'T', Role::Record, read_tide, nullptr, SubRecord::None},
    {'U', Role::Record, read_svp2, nullptr, SubRecord::None},
    {'V', Role::Record, read_svp, nullptr, SubRecord::None},
    {'W', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'e', Role::Raw2, nullptr, read_rawbeam2, SubRecord::Survey},
    {'f', Role::Raw3, nullptr, read_rawbeam3, SubRecord::Survey},
    {'h', Role::Record, read_height, nullptr, SubRecord::None},
    {'i', Role::Install, read_start, nullptr, SubRecord::None},
    {'k', Role::Record, read_wc, nullptr, SubRecord::WaterColumn},
    {'p', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'s', Role::Skip, nullptr, nullptr, SubRecord::None},
    {0xE1, Role::Skip, nullptr, nullptr, SubRecord::None},
    {0xE2, Role::Skip, nullptr, nullptr, SubRecord::None},
};
// Only the entries that differ from kRaw stand here. A type byte listed here must also be in kRaw,
// since the accepted flags are filled from kRaw alone and reader_for returns null for a byte that
// is not accepted.
constexpr ReadEntry kTvxDifferences[] = {
    {'D', Role::Skip, nullptr, nullptr, SubRecord::None},
    {'S', Role::Skip, nullptr, nullptr, SubRecord::None},
    {0xE1, Role::Bath, nullptr, read_bath, SubRecord::Survey},
    {0xE2, Role::Sidescan, nullptr, read_ss, SubRecord::Survey},
};

// Three tables indexed directly by the type byte, so finding an entry takes one access. A byte
// that is not listed has a zeroed entry, whose role reads as Skip; only the accepted flag tells it
// from a real Skip type.
struct TypeTables {
  std::array<ReadEntry, 256> raw{};
  std::array<ReadEntry, 256> tvx{};
  std::array<bool, 256> accepted{};
  constexpr TypeTables() {
    for (const ReadEntry &e : kRaw) {
      raw[e.type_byte] = e;
      tvx[e.type_byte] = e;
      accepted[e.type_byte] = true;
    }
    // This has to run after the kRaw loop, which has just filled the same slots with the vendor's
    // roles. After it, 'D' is skipped in format 57 and 0xE1 is read as bathymetry.
    for (const ReadEntry &e : kTvxDifferences) tvx[e.type_byte] = e;
  }
};
constexpr TypeTables kTables{};

// Succeeds only when all n bytes arrived. The size variable goes in as the wanted count and is
// compared afterwards with what was delivered, so a short read fails even when the call itself
// reports success.
bool get_bytes(int verbose, qz_io_descriptor *d, void *buffer, std::size_t n, int *error) {
  std::size_t size = n;
  const int status = qz_fileio_get(verbose, d, static_cast<char *>(buffer), &size, error);
  // Counted before the result is judged, so the position also includes the bytes of a short read.
  qz::count_on(d->file_bytes_read, static_cast<long long>(size));
  return status == QZ_SUCCESS && size == n;
}

// Datagram bodies are read in pieces of at most this size, so a corrupt
// length field costs no more memory than the file actually holds.
constexpr std::size_t kReadChunk = 1u << 20;

// Gathers n bytes into w.in piece by piece, growing the buffer only when the next piece needs
// room. If a length field claims 4000000000 bytes but 100 are left in the file, the buffer grows
// to 1 MiB for the first piece and the read then fails.
bool get_body(int verbose, qz_io_descriptor *d, WorkArea &w, std::size_t n, int *error) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t piece = n - done < kReadChunk ? n - done : kReadChunk;
    if (done + piece > w.in_capacity) {
      // Capacity starts at 65536 and doubles: a first piece of 100000 bytes gives 131072. Doubling
      // keeps reallocations few when datagrams get slowly larger.
      std::size_t cap = w.in_capacity > 0 ? w.in_capacity : 65536;
      while (cap < done + piece) cap *= 2;
      // Reallocation is needed rather than a fresh block because earlier pieces of the same body
      // are already in the buffer. On failure the capacity drops to zero, so the next body has to
      // allocate before it stores anything.
      if (QZ_REALLOCD(verbose, cap, &w.in, error) != QZ_SUCCESS) {
        w.in_capacity = 0;
        return false;
      }
      w.in_capacity = cap;
    }
    if (!get_bytes(verbose, d, w.in + done, piece, error)) return false;
    done += piece;
  }
  *error = QZ_ERROR_NONE;
  return true;
}

// Judges the four bytes from STX on: STX, type byte and model. It returns 1 or 0, but writes type
// and sonar in either case. It also changes descriptor state, the byte order and the last good
// model, so the order in which labels are tested matters.
int chk_label(Flavor f, int verbose, qz_io_descriptor *d, const unsigned char *b, short *type, short *sonar) {
  int &order = d->save_int[kSwapSlot];
  const bool type_ok = b[0] == 0x02 && kTables.accepted[b[1]];
  // Both readings are formed because the order may still be unknown. The bytes 2C 01 give 300
  // little-endian and 11265 big-endian; only the first is a listed model, so they point to a
  // little-endian file.
  const int sonar_le = b[2] | (b[3] << 8);
  const int sonar_be = (b[2] << 8) | b[3];
  // The order is decided once per file. As soon as it is 0 or 1, later labels are read with it and
  // cannot change it here.
  if (type_ok && order == -1) {
    const bool le = order_model(sonar_le);
    const bool be = order_model(sonar_be);
    // Format 56 settles the order only when exactly one reading is a listed model. Otherwise it
    // stays at -1 and the next acceptable label tries again.
    if (f == Flavor::Raw) {
      if (le && !be)
        order = 1;
      else if (be && !le)
        order = 0;
    } else if (be) {
      // Format 57 settles the order only when the big-endian reading is a listed model. A label of
      // one of the older models leaves it at -1, which body_swap treats as big-endian.
      order = le ? 1 : 0;
    }
  }
  // The type code keeps STX in its high byte, so 'P' (0x50) becomes 0x0250. The reading loop takes
  // the low byte again to index the table.
  const int t = (b[0] << 8) | b[1];
  // An order still at -1 falls to the big-endian reading, in agreement with body_swap.
  const int s = order == 1 ? sonar_le : sonar_be;
  *type = static_cast<short>(t);
  *sonar = static_cast<short>(s);
  const bool sonar_ok = accepted_model(f, s);
  // A reference into the descriptor, so the assignment below outlives this call. The fallback for
  // model 0 depends on it.
  int &last = d->save_int[kGoodSonarSlot];

  bool accepted = false;
  if (type_ok && sonar_ok) {
    last = s;
    accepted = true;
  } else if (b[0] == 0x02 && !type_ok && sonar_ok) {
    // A good STX and model with an unknown type is logged but not accepted, so the scan goes on to
    // the next byte instead of trusting its length field.
    qz_notice_log_problem(verbose, d, QZ_PROBLEM_BADDATAGRAM);
    if (verbose >= 1)
      std::fprintf(stderr, "Bad datagram type: %4.4hX %4.4hX | %d %d\n", static_cast<unsigned short>(t),
                   static_cast<unsigned short>(s), t, s);
  }
  // Some sonars write profiles and surface sound speed with model 0.
  if (type_ok && s == 0) {
    // A profile is accepted only if the last good model was 3000, while a sound speed datagram
    // takes on whichever model was last. The substitute goes into sonar only; the remembered model
    // stays as it was.
    if (t == QZSYS_SIMRAD2_SVP && last == QZSYS_SIMRAD2_EM3000) {
      *sonar = QZSYS_SIMRAD2_EM3000;
      accepted = true;
    } else if (t == QZSYS_SIMRAD2_SSV && last != 0) {
      *sonar = static_cast<short>(last);
      accepted = true;
    }
  }
  return accepted ? 1 : 0;
}

// Makes the store first and the work area second. If the second step fails the store is released
// again, so the caller never has half an allocation to clean up.
int alloc_driver(int verbose, qz_io_descriptor *d, int *error) {
  int status = qzsys_simrad2_alloc(verbose, d, &d->own_store, error);
  if (status != QZ_SUCCESS) return status;
  status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d->work_area, error);
  if (status != QZ_SUCCESS) {
    // The clean-up gets its own error variable so that the reason for the failed allocation stays
    // in the caller's error.
    int e = QZ_ERROR_NONE;
    qzsys_simrad2_deall(verbose, d, &d->own_store, &e);
    return status;
  }
  *static_cast<WorkArea *>(d->work_area) = WorkArea{};
  d->work_area_size = static_cast<int>(sizeof(WorkArea));
  // With -1, chk_label works out the byte order from the labels of the file being read.
  d->save_int[kSwapSlot] = -1;
  d->save_value[0].d = 0.0;  // pixel size and swath width kept between pings
  d->save_value[1].d = 0.0;
  return QZ_SUCCESS;
}

// Frees the two buffers before the WorkArea that holds their pointers; the other way round they
// could no longer be reached. Either part may be missing. Errors from freeing the buffers are
// dropped, and the returned status is that of releasing the store.
int free_driver(int verbose, qz_io_descriptor *d, int *error) {
  if (d->work_area != nullptr) {
    auto *w = static_cast<WorkArea *>(d->work_area);
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &w->in, &e);
    QZ_FREED(verbose, &w->out, &e);
    QZ_FREED(verbose, &d->work_area, &e);
  }
  *error = QZ_ERROR_NONE;
  if (d->own_store != nullptr) return qzsys_simrad2_deall(verbose, d, &d->own_store, error);
  return QZ_SUCCESS;
}

// The long notice is printed once per file: next_header calls it only while the skip report count
// is zero. Later skips get the short trace line alone.
void print_skip_notice(Flavor f) {
  std::fprintf(stderr,
               "\nThe %s module skipped data between identified\n"
               "data records. Something is broken, most probably the data...\n"
               "However, the data may include a data record type that we\n"
               "haven't seen yet, or there could be an error in the code.\n"
               "If skipped data are reported multiple times, \n"
               "we recommend you send a data sample and problem \n"
               "description to the QZ-Suite team \n"
               "Have a nice day...\n",
               driver_name(f));
}

// One datagram header: from the held one, or read and slid to the next
// accepted label. False at the end of the file.
struct Header {
  // The full code from chk_label with STX in the high byte, for example 0x0250 for 'P'.
  int type = 0;
  int sonar = 0;
  // Counts the bytes after the length field itself. Four of them (STX, type and model) are already
  // in the header, which is why read_data subtracts 4.
  uint32_t length = 0;
};

// On success start is the position of the header's first byte, both for a held header and for a
// fresh one. The file then stands at the first byte of the body. Every failure is reported as the
// end of the file.
bool next_header(Flavor f, int verbose, qz_io_descriptor *d, Header *h, int *start, int *error) {
  if (d->save_int[kHeldSlot] != 0) {
    d->save_int[kHeldSlot] = 0;
    h->type = d->save_int[kHeldTypeSlot];
    h->sonar = d->save_int[kHeldSonarSlot];
    // The slot is a signed int. Casting back to unsigned restores lengths above 2147483647, which
    // were stored as negative numbers.
    h->length = static_cast<uint32_t>(d->save_int[kHeldLengthSlot]);
    *start = d->file_bytes_read;
    // The held header's bytes were given back when it was held.
    qz::count_on(d->file_bytes_read, static_cast<long long>(kHeaderSize));
    return true;
  }
  // Taken before the window is read, because start is worked out from it: with 1000 here and 3
  // bytes skipped, the header starts at 1003 and the count has reached 1011.
  const int before = d->file_bytes_read;
  std::array<unsigned char, kHeaderSize> window{};
  if (!get_bytes(verbose, d, window.data(), window.size(), error)) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  short type = 0;
  short sonar = 0;
  // The label starts at byte 4 of the window, after the length field. The length plays no part in
  // the test; read_data checks it later.
  auto is_header = [&](const std::array<unsigned char, kHeaderSize> &win) {
    return chk_label(f, verbose, d, win.data() + 4, &type, &sonar) == 1;
  };
  auto next_byte = [&](unsigned char &b) { return get_bytes(verbose, d, &b, 1, error); };
  // Each refused window moves on by one byte drawn through next_byte, so skipped bytes are counted
  // into the file position as well.
  const qz::FrameScanResult scan = qz::frame_scan(window, next_byte, is_header);
  if (!scan.found) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  if (scan.skipped > 0 && verbose >= 1) {
    if (d->save_int[kSkipReportSlot] == 0) print_skip_notice(f);
    const short last = static_cast<short>(d->save_int[kLastTypeSlot]);
    qz::trace::skipped_between(driver_name(f), scan.skipped, static_cast<unsigned short>(last), last,
                               static_cast<unsigned short>(type), type);
    d->save_int[kSkipReportSlot]++;
  }
  *start = static_cast<int>(static_cast<uint32_t>(before) + static_cast<uint32_t>(scan.skipped));
  // The label check hands back signed shorts; the mask removes the sign extension, so a value with
  // its top bit set stays positive.
  h->type = type & 0xFFFF;
  h->sonar = sonar & 0xFFFF;
  // Must follow the scan: the label just accepted may be the one that settled the byte order, and
  // the length has to be read with it.
  h->length = qz::get<uint32_t>(window.data(), body_swap(d));
  d->save_int[kLastTypeSlot] = h->type;
  return true;
}

// Keeps a header for the next call, its bytes given back to the position
// count so that the next record starts where this header does.
void hold(qz_io_descriptor *d, const Header &h) {
  d->save_int[kHeldSlot] = 1;
  d->save_int[kHeldTypeSlot] = h.type;
  d->save_int[kHeldSonarSlot] = h.sonar;
  d->save_int[kHeldLengthSlot] = static_cast<int>(h.length);
  // Only the count moves back; the file itself stays behind the header. With a header at 5000 the
  // count goes from 5008 to 5000, and next_header adds the 8 again when it uses the held header.
  qz::count_on(d->file_bytes_read, -static_cast<long long>(kHeaderSize));
}

// Resets the read marks and the beam counts of the raw and sidescan data, so that leftovers of the
// previous ping are not taken for data of the new one. Other fields keep their old values. A null
// record, such as an absent second head, is accepted.
void clear_ping_flags(qzsys_simrad2_ping *p) {
  if (p == nullptr) return;
  p->png_raw1_read = p->png_raw2_read = p->png_raw3_read = p->png_ss_read = 0;
  p->png_raw_nbeams = 0;
  p->png_nbeams_ss = 0;
}

int make_pings(int verbose, qzsys_simrad2 *store, int sonar, int *error) {
  // Ping records are made once and reused for later pings. After success ping1 is not null, which
  // read_data relies on when it dereferences it after a survey reader.
  if (store->ping1 != nullptr) return QZ_SUCCESS;
  store->sonar = sonar;  // a dual-head model gets its second ping record too
  return qzsys_simrad2_survey_alloc(verbose, nullptr, store, error);
}

// Reads datagrams until the store holds one record: a datagram of its own,
// or a ping gathered from its survey datagrams.
int read_data(Flavor f, int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, int *error) {
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  if (w == nullptr || store == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  // The two formats name their bathymetry and sidescan with different type codes. The gathering
  // state below holds one of these two codes, or 0.
  const int bath_type = f == Flavor::Raw ? QZSYS_SIMRAD2_BATH : QZSYS_SIMRAD2_BATH_MBA;
  const int ss_type = f == Flavor::Raw ? QZSYS_SIMRAD2_SS : QZSYS_SIMRAD2_SS_MBA;
  // Awaited is the datagram type that would complete the open ping, opening the type that started
  // it. Both are 0 while no ping is open.
  int awaited = 0;
  int opening = 0;
  // The last call returned another record in the middle of a ping, so the state comes back and the
  // read marks stay. Clearing them here would lose the datagrams already gathered. Without a
  // pending ping the marks are reset for a new one.
  if (d->save_int[kPendingSlot] != 0) {
    awaited = d->save_int[kAwaitedSlot];
    opening = d->save_int[kOpeningSlot];
    d->save_int[kPendingSlot] = 0;
  } else {
    clear_ping_flags(store->ping1);
    if (f == Flavor::Raw) clear_ping_flags(store->ping2);
  }
  int match = 0;
  // A first guess. The first header replaces it with its own start, so bytes skipped before the
  // record do not count as part of it.
  d->file_record_pos = d->file_bytes_read;
  bool first = true;

  // The ping gathered so far is the record.
  const auto ping_done = [&]() {
    // The kind is set here because the ping may end on a header that was held and not decoded. The
    // error is cleared because it may still hold the end-of-file code or a failed allocation.
    store->kind = QZ_DATA_DATA;
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  };

  for (;;) {
    Header h;
    int start = 0;
    if (!next_header(f, verbose, d, &h, &start, error)) {
      // A ping still waiting for its partner at the end of the file is returned as it is; the next
      // call then reports the end.
      if (awaited != 0) return ping_done();
      return QZ_FAILURE;
    }
    if (first) {
      d->file_record_pos = start;
      first = false;
    }
    // The null case is covered by the Skip role, and Skip datagrams leave the loop body before
    // entry is used, so the later uses of entry need no check.
    const ReadEntry *entry = reader_for(f, static_cast<unsigned>(h.type & 0xFF));
    const Role role = entry != nullptr ? entry->role : Role::Skip;
    if (role == Role::Install && awaited != 0) {
      hold(d, h);
      return ping_done();
    }
    // The model is that of the current datagram, so it is worked out anew for each one. Both ping
    // records must exist before the two-head rules apply.
    const bool dual = h.sonar == QZSYS_SIMRAD2_EM3002 && store->numberheads == 2 && store->ping2 != nullptr;
    // A new ping's bathymetry while the last one still awaits its sidescan:
    // the last one is complete as it is.
    if (role == Role::Bath && awaited == ss_type &&
        (!dual || (store->ping2->png_count == store->ping1->png_count &&
                   store->ping2->png_serial != store->ping1->png_serial))) {
      // With two heads the ping ends only when both records carry the same counter under different
      // serials. With ping1 at 41 and ping2 at 40 the second head is still due, so the datagram is
      // read into the open ping.
      hold(d, h);
      return ping_done();
    }
    // Here the open ping started with a sidescan and waits for bathymetry. A second sidescan
    // belongs to another ping, so it is held and the open one is returned without bathymetry of
    // its own.
    if (role == Role::Sidescan && !dual && awaited != 0 && awaited != ss_type) {
      hold(d, h);
      return ping_done();
    }

    // A length too short for the frame cannot be a datagram; the next read
    // looks for one from the byte after this header.
    if (h.length < 4 + 3) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    // What remains after STX, type and model: the body with ETX and checksum. A length of 100
    // leaves 96 bytes, the last 3 being ETX and checksum. The check above keeps the subtraction
    // from wrapping below zero.
    const std::size_t body_size = h.length - 4;
    if (!get_body(verbose, d, *w, body_size, error)) {
      // A short read can fail without an error code; it counts as the end of the file.
      if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
      if (*error == QZ_ERROR_READ_EOF) qz::trace::cut_short(driver_name(f), "datagram", start);
      return QZ_FAILURE;
    }
    // Skipped only after its body was read, so the file now stands at the next header.
    if (role == Role::Skip) continue;

    int status = entry->sub == SubRecord::Survey ? make_pings(verbose, store, h.sonar, error)
                                                 : ensure_subrecord(verbose, store, entry->sub, error);
    if (status != QZ_SUCCESS) {
      // Running out of memory for a sub-record does not lose an open ping: the ping is returned,
      // and the datagram that needed the sub-record is passed over.
      if (awaited != 0) return ping_done();
      return status;
    }
    // Points into the work area, so it is valid only until the next body is read; a reader has to
    // copy what it keeps into the store.
    const DatagramIn in{w->in, body_size, body_swap(d), h.type, h.sonar};
    int goodend = 0;
    if (role == Role::Record || role == Role::Install) {
      status = entry->read(verbose, d, store, in, &goodend, error);
      // The ping being gathered goes on in the next call.
      if (status == QZ_SUCCESS && awaited != 0) {
        // Saved only after a successful read. The next call takes these three slots up before it
        // clears any marks.
        d->save_int[kPendingSlot] = 1;
        d->save_int[kAwaitedSlot] = awaited;
        d->save_int[kOpeningSlot] = opening;
      }
      return status;
    }

    // The reader fills the ping record and sets match, which the cases below use to decide whether
    // the ping is complete.
    status = entry->survey(verbose, d, store, in, f, &match, &goodend, error);
    qzsys_simrad2_ping &p1 = *store->ping1;
    switch (role) {
      case Role::Bath:
        if (status != QZ_SUCCESS) return status;
        if (dual) {
          const qzsys_simrad2_ping &p2 = *store->ping2;
          if (opening != 0 && match && p1.png_count == p2.png_count && p1.png_serial == p2.png_serial)
            return ping_done();
        } else if (opening != 0 && match) {
          return ping_done();
        }
        // Bathymetry that completes nothing opens a ping and waits for the sidescan. If a matching
        // sidescan came first, the ping was already returned above.
        opening = bath_type;
        awaited = ss_type;
        break;
      case Role::Sidescan:
        // png_ss_read is set only after a good read, further down. A ping returned from here
        // without that mark gets its sidescan blanked in check_sidescan. The reader's error code
        // is left in place, unlike in ping_done.
        if (status != QZ_SUCCESS) {
          // A ping whose bathymetry is in is returned without its sidescan.
          if (!dual && opening == bath_type && match) {
            store->kind = QZ_DATA_DATA;
            return QZ_SUCCESS;
          }
          return status;
        }
        p1.png_ss_read = 1;
        if (dual) {
          const qzsys_simrad2_ping &p2 = *store->ping2;
          // Both heads must have bathymetry, raw beams and sidescan of the same ping, so all six
          // counters have to agree. If five show 41 and the second head's sidescan still shows 40,
          // reading goes on.
          if (p1.png_count == p2.png_count && p1.png_raw3_count == p1.png_count && p1.png_ss_count == p1.png_count &&
              p2.png_raw3_count == p2.png_count && p2.png_ss_count == p2.png_count)
            return ping_done();
          break;
        }
        if (opening != 0 && match) return ping_done();
        // A sidescan that completes nothing opens a ping in turn and waits for bathymetry. This
        // lets the two arrive in either order.
        opening = ss_type;
        awaited = bath_type;
        break;
      case Role::Raw1:
      case Role::Raw2:
      case Role::Raw3:
        // Raw beams leave awaited and opening alone. A file that ends after raw beams only
        // therefore yields no ping, since nothing was awaited.
        if (status != QZ_SUCCESS) return status;
        (role == Role::Raw1 ? p1.png_raw1_read : role == Role::Raw2 ? p1.png_raw2_read : p1.png_raw3_read) = 1;
        // No sidescan follows a ping without beams.
        if (!(dual && role == Role::Raw3) && awaited == ss_type && p1.png_nbeams == 0) return ping_done();
        break;
      default:
        break;
    }
  }
}

int write_data(Flavor f, int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, int *error) {
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  // A null writer has two meanings: a survey ping goes to write_survey instead, while for other
  // kinds it means that the format cannot write the record and the call fails.
  const WriteFn write = store->kind == QZ_DATA_DATA ? nullptr : writer_for(f, store->kind, store->type);
  if ((write == nullptr && store->kind != QZ_DATA_DATA) || w == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  // These formats are always written big-endian.
  DatagramOut out(&w->out, &w->out_capacity, 0);
  const int status =
      write != nullptr ? write(verbose, store, out, error) : write_survey(verbose, store, out, f, error);
  return qz::em710::put_written(verbose, d, out, status, error);
}

}  // namespace

// The accepted flag has to be asked first, because the tables also hold zeroed entries for unknown
// bytes. The pointer leads into a constant table, so it stays valid and is not to be freed.
// Callers pass the low byte of the type code; values from 256 up give null.
const ReadEntry *reader_for(Flavor f, unsigned type_byte) noexcept {
  if (type_byte >= 256 || !kTables.accepted[type_byte]) return nullptr;
  return f == Flavor::Raw ? &kTables.raw[type_byte] : &kTables.tvx[type_byte];
}

// Chooses by record kind. Survey pings have no entry and give null, which write_data expects. A
// new record kind needs a case here before it can be written.
WriteFn writer_for(Flavor f, int kind, int type) noexcept {
  switch (kind) {
    case QZ_DATA_COMMENT:
    case QZ_DATA_START:
    case QZ_DATA_STOP:
      return write_start;
    case QZ_DATA_RUN_PARAMETER:
      return write_run_parameter;
    case QZ_DATA_CLOCK:
      return write_clock;
    case QZ_DATA_TIDE:
      return write_tide;
    case QZ_DATA_HEIGHT:
      return write_height;
    case QZ_DATA_HEADING:
      return write_heading;
    case QZ_DATA_SSV:
      return write_ssv;
    case QZ_DATA_TILT:
      return write_tilt;
    case QZ_DATA_PARAMETER:
      return write_extraparameters;
    case QZ_DATA_ATTITUDE:
      return write_attitude;
    case QZ_DATA_NAV:
    case QZ_DATA_NAV1:
    case QZ_DATA_NAV2:
    case QZ_DATA_NAV3:
      return write_pos;
    case QZ_DATA_WATER_COLUMN:
      return write_wc;
    // The one kind for which format and type matter. Format 56 writes a profile of type
    // QZSYS_SIMRAD2_SVP as 'V'; other profiles go out as 'U'.
    case QZ_DATA_VELOCITY_PROFILE:
      // Format 57 writes every profile with 32-bit entries.
      return f == Flavor::Raw && type == QZSYS_SIMRAD2_SVP ? write_svp : write_svp2;
    default:
      return nullptr;
  }
}

// The switch only picks the presence flag and the allocator; the single call at the end does the
// work. An existing sub-record is left untouched, so its contents stay until the reader overwrites
// them.
int ensure_subrecord(int verbose, qzsys_simrad2 *store, SubRecord sub, int *error) {
  using Alloc = int (*)(int, void *, void *, int *);
  bool present = true;
  Alloc alloc = nullptr;
  switch (sub) {
    // Nothing to make for None, and survey records come from make_pings, which needs the model
    // number. The allocator stays null and the function reports success.
    case SubRecord::None:
    case SubRecord::Survey:
      break;
    case SubRecord::WaterColumn:
      present = store->wc != nullptr;
      alloc = qzsys_simrad2_wc_alloc;
      break;
    case SubRecord::ExtraParameters:
      present = store->extraparameters != nullptr;
      alloc = qzsys_simrad2_extraparameters_alloc;
      break;
    case SubRecord::Attitude:
      present = store->attitude != nullptr;
      alloc = qzsys_simrad2_attitude_alloc;
      break;
    case SubRecord::Heading:
      present = store->heading != nullptr;
      alloc = qzsys_simrad2_heading_alloc;
      break;
    case SubRecord::Ssv:
      present = store->ssv != nullptr;
      alloc = qzsys_simrad2_ssv_alloc;
      break;
    case SubRecord::Tilt:
      present = store->tilt != nullptr;
      alloc = qzsys_simrad2_tilt_alloc;
      break;
  }
  if (present || alloc == nullptr) return QZ_SUCCESS;
  return alloc(verbose, nullptr, store, error);
}


namespace {

using qz::simrad3::rint_to_int;
using qz::simrad3::time_fields;
using qz::simrad3::time_of;

// These four kinds receive attitude at their own time in read_translate, whereas only QZ_DATA_NAV
// is added to the navigation list.
bool is_nav(int kind) {
  return kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3;
}

// The ping's sidescan belongs to it only when both carry the same time.
int check_sidescan(Flavor f, int verbose, qzsys_simrad2 *store, int *error) {
  // The caller has to make sure ping1 exists; read_translate tests it before it calls
  // translate_ping.
  qzsys_simrad2_ping &p = *store->ping1;
  const char *name = f == Flavor::Raw ? "qzr_rt_em300raw" : "qzr_rt_em300tvx";
  if (p.png_ss_read == 0 || p.png_ss_date == 0 || p.png_nbeams_ss == 0)
    return qzsys_simrad2_zero_ss(verbose, store, error);
  const double bath_time = time_of(verbose, p.png_date, p.png_msec);
  const double ss_time = time_of(verbose, p.png_ss_date, p.png_ss_msec);
  int t[7];
  time_fields(p.png_ss_date, p.png_ss_msec, t);
  // A sidescan older than the bathymetry is left over from an earlier ping. It is blanked and the
  // ping itself stays good.
  if (bath_time > ss_time) return qzsys_simrad2_zero_ss(verbose, store, error);
  // A sidescan newer than the bathymetry fails the whole record instead of being blanked.
  if (bath_time < ss_time) {
    if (verbose >= 1)
      std::fprintf(stderr, "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Ping unintelligible bathtime:%f < sstime%f\n",
                   name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], bath_time, ss_time);
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (verbose >= 2) {
    // These checks only print; neither data nor status changes. One bathymetry beam more than
    // sidescan beams passes silently: 135 against 134 is accepted, while 136 against 134 or 133
    // against 134 is reported.
    if (p.png_nbeams < p.png_nbeams_ss || p.png_nbeams > p.png_nbeams_ss + 1) {
      std::fprintf(stderr,
                   "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan ignored: num bath beams != num ss beams: %d "
                   "%d\n",
                   name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], p.png_nbeams, p.png_nbeams_ss);
    } else if (p.png_nbeams == p.png_nbeams_ss) {
      for (int i = 0; i < p.png_nbeams && i < QZSYS_SIMRAD2_MAXBEAMS; ++i)
        if (p.png_beam_num[i] != p.png_beam_index[i] + 1 && p.png_beam_num[i] != p.png_beam_index[i] - 1)
          std::fprintf(stderr,
                       "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan ignored: bath and ss beam indexes "
                       "don't match: : %d %d %d\n",
                       name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], i, p.png_beam_num[i], p.png_beam_index[i]);
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Leaves the target unchanged when the value cannot be converted, so a caller that wants a default
// has to store it first, as is done for the speed below.
void set_rounded(double v, int *out) {
  int r = 0;
  if (rint_to_int(v, r)) *out = r;
}

// The sidescan check comes first because it can reject the ping. Position and attitude are filled
// in next, and format 56 builds its sidescan last, from the completed record.
int translate_ping(Flavor f, int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, int *error) {
  int status = check_sidescan(f, verbose, store, error);
  if (status != QZ_SUCCESS) return status;
  qzsys_simrad2_ping &p = *store->ping1;
  const double t = time_of(verbose, p.png_date, p.png_msec);
  // An empty list leaves zeros: no position, no speed, level attitude.
  int e = QZ_ERROR_NONE;
  if (f == Flavor::Raw) {
    // The speed of the last position record serves as a hint for the interpolation; 0 and 65535
    // count as no speed. A stored 500 becomes 18.0, and dividing by 0.036 below turns 18.0 back
    // into 500.
    const double hint = store->pos_speed != 0 && store->pos_speed != 65535 ? store->pos_speed * 0.036 : 0.0;
    double lon = 0.0, lat = 0.0, speed = 0.0;
    qz_navint_interp(verbose, d, t, p.png_heading * 0.01, hint, &lon, &lat, &speed, &e);
    // Marked invalid before anything is known, so a ping without navigation does not appear to lie
    // at 0, 0.
    p.png_longitude = p.png_latitude = QZSYS_SIMRAD2_INVALID_INT;
    if (lon != 0.0 || lat != 0.0) {
      int ilon = 0, ilat = 0;
      // Longitude is stored in steps of 1e-7 degree and latitude in steps of 5e-8: -70.5 becomes
      // -705000000 and 41.25 becomes 825000000. Both must convert before either is stored, so the
      // pair is never half valid.
      if (rint_to_int(lon * 1e7, ilon) && rint_to_int(lat * 2e7, ilat)) {
        p.png_longitude = ilon;
        p.png_latitude = ilat;
      }
    }
    p.png_speed = 0;
    set_rounded(speed / 0.036, &p.png_speed);
  }
  double heave = 0.0, roll = 0.0, pitch = 0.0;
  qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, &e);
  // Attitude is stored in hundredths: a roll of 1.25 becomes 125.
  set_rounded(roll / 0.01, &p.png_roll);
  set_rounded(pitch / 0.01, &p.png_pitch);
  set_rounded(heave / 0.01, &p.png_heave);
  if (f == Flavor::Raw) {
    p.png_pixel_size = 0;
    p.png_pixels_ss = 0;
    // The two save_value addresses let the pixel size and swath width carry over from one ping to
    // the next. Format 57 skips this step, because its sidescan is read from the file.
    status = qzsys_simrad2_makess(verbose, d, store, 0, &d->save_value[0].d, 0, &d->save_value[1].d, 0, error);
  }
  return status;
}

}  // namespace

// Reads one record and feeds the descriptor's navigation and attitude from
// it; a survey ping gets its position, attitude and (format 56) sidescan.
int read_translate(Flavor f, int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, int *error) {
  qz::trace::called(verbose, f == Flavor::Raw ? "qzr_rt_em300raw" : "qzr_rt_em300tvx");
  int status = read_data(f, verbose, d, store, error);
  int e = QZ_ERROR_NONE;
  if (status == QZ_SUCCESS) {
    const int kind = store->kind;
    // Only format 56 builds a navigation list from position records, and only from the main kind
    // with both coordinates valid. The factors undo the storage scales: latitude 825000000 times
    // 5e-8 is 41.25.
    if (kind == QZ_DATA_NAV && f == Flavor::Raw && store->pos_longitude != QZSYS_SIMRAD2_INVALID_INT &&
        store->pos_latitude != QZSYS_SIMRAD2_INVALID_INT)
      status = qz_navint_add(verbose, d, time_of(verbose, store->pos_date, store->pos_msec),
                             store->pos_longitude * 1e-7, store->pos_latitude * 5e-8, error);
    if (kind == QZ_DATA_ATTITUDE && store->attitude != nullptr) {
      const qzsys_simrad2_attitude &a = *store->attitude;
      // The count comes from the record. Limiting it to the range from 0 to the array size keeps
      // the loop inside the fixed arrays below; a negative count adds no samples.
      const int n = std::min(std::max(a.att_ndata, 0), QZSYS_SIMRAD2_MAXATTITUDE);
      // Only the first n are filled and read: no clearing of the rest.
      std::array<double, QZSYS_SIMRAD2_MAXATTITUDE> t, heave, roll, pitch;
      const double t0 = time_of(verbose, a.att_date, a.att_msec);
      for (int i = 0; i < n; ++i) {
        // Sample times are millisecond offsets from the record's own time, so 250 means a quarter
        // of a second after t0.
        t[i] = t0 + a.att_time[i] * 0.001;
        heave[i] = a.att_heave[i] * 0.01;
        roll[i] = a.att_roll[i] * 0.01;
        pitch[i] = a.att_pitch[i] * 0.01;
      }
      // A sample the list cannot keep (memory run out) fails the record:
      // later pings would go on without it.
      status = qz_attint_nadd(verbose, d, n, t.data(), heave.data(), roll.data(), pitch.data(), error);
    }
    if (kind == QZ_DATA_DATA && store->ping1 != nullptr) status = translate_ping(f, verbose, d, store, error);
    // Position records get the attitude interpolated at their own time. The separate error
    // variable keeps an empty attitude list from failing the record.
    if (is_nav(kind)) {
      double heave = 0.0, roll = 0.0, pitch = 0.0;
      qz_attint_interp(verbose, d, time_of(verbose, store->pos_date, store->pos_msec), &heave, &roll, &pitch, &e);
      set_rounded(roll / 0.01, &store->pos_roll);
      set_rounded(pitch / 0.01, &store->pos_pitch);
      set_rounded(heave / 0.01, &store->pos_heave);
    }
  }
  // The descriptor receives the error and the kind after a failed read as well, so both describe
  // the latest attempt.
  d->new_error = *error;
  d->new_kind = store->kind;
  qz::trace::completed(verbose, f == Flavor::Raw ? "qzr_rt_em300raw" : "qzr_rt_em300tvx");
  qz::trace::result(verbose, status, error);
  return status;
}

}  // namespace qz::em300

using qz::em300::Flavor;

extern "C" {

// The label points at STX, not at the length field, and must hold four bytes. The cast to unsigned
// matters for type bytes above 127 such as 0xE1, which a signed char would turn negative.
int qzr_em300raw_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar) {
  return qz::em300::chk_label(Flavor::Raw, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                              reinterpret_cast<const unsigned char *>(label), type, sonar);
}

int qzr_em300tvx_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar) {
  return qz::em300::chk_label(Flavor::Tvx, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                              reinterpret_cast<const unsigned char *>(label), type, sonar);
}

int qzr_alm_em300raw(int verbose, void *sonarcore_ptr, int *error) try {
  // Exceptions leave through the handler that QZ_ENTRY_CATCH supplies for the function try block.
  // Both formats use this entry, so it takes no flavor.
  return qz::em300::alloc_driver(verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_em300raw(int verbose, void *sonarcore_ptr, int *error) try {
  return qz::em300::free_driver(verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_em300raw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Reads one record into the store and nothing more; positions, attitude and the navigation lists
  // are handled by the qzr_rt entries.
  return qz::em300::read_data(Flavor::Raw, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                              static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_em300tvx_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::em300::read_data(Flavor::Tvx, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                              static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_em300raw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::em300::write_data(Flavor::Raw, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                               static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_em300tvx_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::em300::write_data(Flavor::Tvx, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                               static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em300raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_em300raw");
  // Goes through the wr_data entry, so exceptions from the writer are met by that function's
  // handler first and come back here through its result.
  const int status = qzr_em300raw_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em300tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_em300tvx");
  const int status = qzr_em300tvx_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_em300raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::em300::read_translate(Flavor::Raw, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                                   static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_em300tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::em300::read_translate(Flavor::Tvx, verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr),
                                   static_cast<qzsys_simrad2 *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
