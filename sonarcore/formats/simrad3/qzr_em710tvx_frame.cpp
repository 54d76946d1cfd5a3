// Format 59: work area, label test, dispatch tables, the reading loop with
// its ping assembly, the read slot (pings feed navigation, heading, attitude
// and sensor depth) and the writing dispatch.
//
// Datagrams are read whole by their length field into the work area, as
// format 58 reads them, so a reader that stops short of its ETX never
// misaligns the next label. A ping is handed out when its bathymetry and
// sidescan have both arrived (model 30: bathymetry and raw range and angle);
// a ping that never gets its sidescan is handed out, sidescan cleared, when
// the next bathymetry of the same head arrives or the file ends.
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710tvx.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_raytrace.h"
#include "sonarcore/qz_status.h"

namespace qz::em710tvx {

namespace {

using qz::em710::CodecFamily;
using qz::em710::Codecs;
using qz::em710::kHeaderSize;
using qz::em710::kLastSonarSlot;
using qz::em710::kLastTypeSlot;
using qz::em710::kLengthSlot;
using qz::em710::kSkipReportSlot;
using qz::em710::kSwapSlot;
using qz::em710::Role;

// The entries of format 59 that replace or add to format 58's.
constexpr CodecFamily kFamilies[] = {
    {"processed bathymetry and sidescan", survey_codecs},
    {"installation and extra parameters", record_codecs},
};

constexpr int kMaxKind = 127;

constexpr std::array<bool, 256> make_type_table() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'0', '1', '2', '3', 'A', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'N', 'O', 'P',
                          'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'e', 'f', 'h', 'i', 'k', 'n', 'p', 's'})
    t[c] = true;
  for (unsigned c = 0xE1; c <= 0xE5; ++c) t[c] = true;
  return t;
}
constexpr auto kTypes = make_type_table();

// Format 58's entries, then format 59's over them.
struct Tables {
  std::array<ReadEntry, 256> readers{};
  std::array<WriteEntry, kMaxKind + 1> writers{};
  void add(const Codecs &c) noexcept {
    for (const ReadEntry &e : c.readers) readers[e.type_byte] = e;
    for (const WriteEntry &e : c.writers)
      if (e.kind >= 0 && e.kind <= kMaxKind) writers[e.kind] = e;
  }
  Tables() noexcept {
    for (const CodecFamily &family : qz::em710::codecs()) add(family.entries());
    for (const CodecFamily &family : kFamilies) add(family.entries());
  }
};

const Tables &tables() noexcept {
  static const Tables t;
  return t;
}

void print_skip_notice() {
  std::fprintf(stderr,
               "\nThe QZF_EM710TVX module skipped data between identified\n"
               "data records. Something is broken, most probably the data...\n"
               "However, the data may include a data record type that we\n"
               "haven't seen yet, or there could be an error in the code.\n"
               "If skipped data are reported multiple times, \n"
               "we recommend you send a data sample and problem \n"
               "description to the QZ-Suite team \n"
               "Have a nice day...\n");
}

bool ping_complete_by_bath(const qzsys_simrad3_ping &p, int sonar) {
  if (sonar == 30) return p.png_raw_read && p.png_raw_count == p.png_count;
  return p.png_ss_read && p.png_ss_count == p.png_count;
}

bool gathering(const qzsys_simrad3 &s, int i) {
  return qz::simrad3::slot_used(s, i) && s.pings[i].slot_state == QZSYS_SIMRAD3_SLOT_PARTIAL && s.pings[i].png_read;
}

// The ping of head `serial` whose bathymetry is in but which still waits for
// its sidescan, when a bathymetry datagram of another ping of that head has
// arrived; -1 when there is none.
int superseded_ping(const qzsys_simrad3 &s, int count, int serial) {
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i)
    if (gathering(s, i) && s.pings[i].slot_serial == serial && s.pings[i].slot_count != count) return i;
  return -1;
}

// The earliest ping with bathymetry still gathering at the end of the file.
int leftover_ping(const qzsys_simrad3 &s) {
  int found = -1;
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i) {
    if (!gathering(s, i)) continue;
    const qzsys_simrad3_ping &p = s.pings[i];
    if (found < 0 || p.png_date < s.pings[found].png_date ||
        (p.png_date == s.pings[found].png_date && p.png_msec < s.pings[found].png_msec))
      found = i;
  }
  return found;
}

int hand_out(qzsys_simrad3 *store, int i, int *error) {
  qzsys_simrad3_ping &p = store->pings[i];
  p.slot_state = QZSYS_SIMRAD3_SLOT_COMPLETE;
  store->ping_index = i;
  store->kind = QZ_DATA_DATA;
  store->type = QZSYS_SIMRAD3_BATH;
  store->date = p.png_date;
  store->msec = p.png_msec;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// No further datagram: the pings still gathering are handed out one per
// call, then the read error stands (told of a ping that had no depths yet).
int end_of_data(qz_io_descriptor *d, qzsys_simrad3 *store, const WorkArea &w, int *error) {
  d->save_int[kLengthSlot] = 0;
  if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
  const int i = *error == QZ_ERROR_READ_EOF ? leftover_ping(*store) : -1;
  if (i >= 0) return hand_out(store, i, error);
  if (*error == QZ_ERROR_READ_EOF) qz::em710::report_open_ping(d, *store, w.io, "qzr_rt_em710tvx");
  return QZ_FAILURE;
}

}  // namespace

bool valid_type_byte(unsigned type_byte) noexcept {
  return type_byte < 256 && kTypes[type_byte];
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
  if (e.required_type != 0 && e.required_type != type) return nullptr;
  return &e;
}

}  // namespace qz::em710tvx

using namespace qz::em710tvx;
using qz::em710::kLastSonarSlot;
using qz::em710::kLastTypeSlot;
using qz::em710::kLengthSlot;
using qz::em710::kSkipReportSlot;
using qz::em710::kSwapSlot;
using qz::em710::Role;

extern "C" {

int qzr_em710tvx_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar) {
  return qz::em710::check_label(verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr), label, valid_type_byte, type,
                                sonar);
}

int qzr_alm_em710tvx(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = 0;
  d->save_int[kSwapSlot] = -1;
  d->save_value[0].d = 0.0;
  d->save_value[1].d = 0.0;
  int status = qz::simrad3::alloc_store(verbose, &d->own_store, true, error);
  if (status != QZ_SUCCESS) return status;
  // The datagram buffers: reading whole datagrams keeps reads buffered.
  status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d->work_area, error);
  if (status != QZ_SUCCESS) {
    int e = QZ_ERROR_NONE;
    qzsys_simrad3_deall(verbose, d, &d->own_store, &e);
    return status;
  }
  *static_cast<WorkArea *>(d->work_area) = WorkArea{};
  d->work_area_size = static_cast<int>(sizeof(WorkArea));
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_em710tvx(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  if (d->save_value[5].p != nullptr) qz_rt_deall(verbose, &d->save_value[5].p, &e);
  if (d->work_area != nullptr) {
    auto *w = static_cast<WorkArea *>(d->work_area);
    QZ_FREED(verbose, &w->io.in, &e);
    QZ_FREED(verbose, &w->io.out, &e);
    QZ_FREED(verbose, &d->work_area, &e);
  }
  *error = QZ_ERROR_NONE;
  if (d->own_store == nullptr) return QZ_SUCCESS;
  return qzsys_simrad3_deall(verbose, d, &d->own_store, error);
}
QZ_ENTRY_CATCH(error)

int qzr_em710tvx_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  if (w == nullptr || store == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  d->file_record_pos = d->file_bytes_read;
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i) {
    qzsys_simrad3_ping &p = store->pings[i];
    if (qz::simrad3::slot_used(*store, i) && p.slot_state == QZSYS_SIMRAD3_SLOT_COMPLETE) {
      p.slot_state = QZSYS_SIMRAD3_SLOT_EMPTY;
      p.png_read = p.png_raw_read = p.png_quality_read = p.png_ss_read = 0;
    }
  }

  for (;;) {
    DatagramIn in{};
    int datagram_at = d->file_record_pos;
    if (w->held) {
      // The bathymetry that ended the ping handed out last time.
      w->held = false;
      in = DatagramIn{w->io.in, w->held_size, d->save_int[kSwapSlot] == 0 ? 0 : 1, w->held_type, w->held_sonar};
      datagram_at = w->held_at;
    } else {
      const int record_start = d->file_bytes_read;
      std::array<unsigned char, kHeaderSize> window{};
      if (!qz::em710::read_exact(verbose, d, window.data(), window.size(), error)) return end_of_data(d, store, *w, error);

      short type = 0;
      short sonar = 0;
      auto is_header = [&](const std::array<unsigned char, kHeaderSize> &win) {
        return qzr_em710tvx_chk_label(verbose, d, reinterpret_cast<const char *>(win.data() + 4), &type, &sonar) == 1;
      };
      auto next_byte = [&](unsigned char &b) { return qz::em710::read_exact(verbose, d, &b, 1, error); };
      const qz::FrameScanResult scan = qz::frame_scan(window, next_byte, is_header);
      // Reported even when the skip ran into the end of the file.
      if (scan.skipped > 0 && verbose >= 1) {
        if (d->save_int[kSkipReportSlot] == 0) print_skip_notice();
        const short last = static_cast<short>(d->save_int[kLastTypeSlot]);
        qz::trace::skipped_between("QZF_EM710TVX", scan.skipped, static_cast<unsigned short>(last), last,
                                   static_cast<unsigned short>(type), type);
        d->save_int[kSkipReportSlot]++;
      }
      if (!scan.found) return end_of_data(d, store, *w, error);
      d->file_record_pos = static_cast<int>(static_cast<uint32_t>(record_start) + static_cast<uint32_t>(scan.skipped));
      std::memcpy(d->save_label, window.data() + 4, 4);

      const int swap = d->save_int[kSwapSlot] == 0 ? 0 : 1;
      const int type_code = type & 0xFFFF;
      const int model = sonar & 0xFFFF;
      d->save_int[kLastTypeSlot] = type_code;
      d->save_int[kLastSonarSlot] = model;
      const uint32_t length = qz::get<uint32_t>(window.data(), swap);
      d->save_int[kLengthSlot] = static_cast<int>(length);
      // Too short for STX, type, model, ETX and checksum: not a datagram.
      if (length < 4 + 3) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return QZ_FAILURE;
      }
      const std::size_t body_size = length - 4;
      if (!qz::em710::read_body(verbose, d, w->io, body_size, error)) {
        if (*error == QZ_ERROR_READ_EOF)
          qz::trace::cut_short("qzr_rt_em710tvx", "datagram",
                               static_cast<long>(qz::stream_offset(d->qzfp, d->file_bytes_read, d->file_record_pos)));
        return end_of_data(d, store, *w, error);
      }
      in = DatagramIn{w->io.in, body_size, swap, type_code, model};
      datagram_at = d->file_record_pos;
    }

    const ReadEntry *entry = reader_for(static_cast<unsigned>(in.type & 0xFF));
    if (entry == nullptr) continue;  // accepted type without a reader: skipped by its length

    int status = qz::em710::ensure_subrecord(verbose, d, store, entry->sub, error);
    if (status != QZ_SUCCESS) {
      d->save_int[kLengthSlot] = 0;
      return status;
    }
    if (entry->role == Role::PingBath && in.size >= 12) {
      const int i = superseded_ping(*store, qz::em710::peek<uint16_t>(in, 8), qz::em710::peek<uint16_t>(in, 10));
      if (i >= 0) {
        w->held = true;
        w->held_size = in.size;
        w->held_type = in.type;
        w->held_sonar = in.sonar;
        w->held_at = datagram_at;
        return hand_out(store, i, error);
      }
    }
    int goodend = 0;
    status = entry->read(verbose, d, store, in, &goodend, error);
    if (status != QZ_SUCCESS) return status;

    if (entry->role == Role::Record) return status;
    qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
    if (p.slot_state != QZSYS_SIMRAD3_SLOT_PARTIAL) w->io.ping_start[store->ping_index & 3] = datagram_at;
    p.slot_state = QZSYS_SIMRAD3_SLOT_PARTIAL;
    switch (entry->role) {
      case Role::Record:
        return status;
      case Role::PingRaw:
        p.png_raw_read = 1;
        break;
      case Role::PingQuality:
        p.png_quality_read = 1;
        break;
      case Role::PingBath:
        p.png_read = 1;
        if (ping_complete_by_bath(p, in.sonar)) {
          p.slot_state = QZSYS_SIMRAD3_SLOT_COMPLETE;
          return QZ_SUCCESS;
        }
        break;
      case Role::PingSeabed:
        p.png_ss_read = 1;
        if (p.png_read && p.png_ss_count == p.png_count) {
          p.slot_state = QZSYS_SIMRAD3_SLOT_COMPLETE;
          return QZ_SUCCESS;
        }
        break;
    }
  }
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

namespace {

using qz::simrad3::rint_to_int;
using qz::simrad3::time_fields;
using qz::simrad3::time_of;

// A survey ping feeds the interpolation lists; in this format nothing else
// does. Fails (error 1) when a list cannot keep the ping's values: the
// records after it would be placed without them.
int feed_lists(int verbose, qz_io_descriptor *d, const qzsys_simrad3_ping &p, int *error) {
  const double t = time_of(verbose, p.png_date, p.png_msec);
  if (p.png_longitude != QZSYS_SIMRAD3_INVALID_INT && p.png_latitude != QZSYS_SIMRAD3_INVALID_INT &&
      qz_navint_add(verbose, d, t, p.png_longitude * 1e-7, p.png_latitude * 5e-8, error) != QZ_SUCCESS)
    return QZ_FAILURE;
  if (qz_hedint_add(verbose, d, t, p.png_heading * 0.01, error) != QZ_SUCCESS ||
      qz_attint_add(verbose, d, t, p.png_heave * 0.01, p.png_roll * 0.01, p.png_pitch * 0.01, error) != QZ_SUCCESS)
    return QZ_FAILURE;
  return qz_depint_add(verbose, d, t, p.png_xducer_depth, error);
}

// Only the ping handed out loses its sidescan: the other records may hold
// the sidescan of pings whose bathymetry has not arrived yet.
int clear_sidescan(qzsys_simrad3_ping &p, int *error) {
  qz::simrad3::zero_slot_sidescan(p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The sidescan of a ping stands only when it is no older than its
// bathymetry; one later than the bathymetry makes the ping unintelligible.
int check_sidescan(int verbose, qzsys_simrad3 *store, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  if (!p.png_ss_read) return clear_sidescan(p, error);
  const double bath_time = time_of(verbose, p.png_date, p.png_msec);
  const double ss_time = time_of(verbose, p.png_ss_date, p.png_ss_msec);
  if (p.png_ss_date == 0 || p.png_nbeams_ss == 0 || bath_time > ss_time) return clear_sidescan(p, error);
  int ti[7];
  time_fields(p.png_ss_date, p.png_ss_msec, ti);
  if (bath_time < ss_time) {
    if (verbose >= 1)
      std::fprintf(stderr, "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Ping unintelligible bathtime:%f < sstime%f\n",
                   "qzr_rt_em710tvx", ti[0], ti[1], ti[2], ti[3], ti[4], ti[5], ti[6], bath_time, ss_time);
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (p.png_nbeams != p.png_nbeams_ss && p.png_nbeams != p.png_nbeams_ss + 1 && verbose >= 2)
    std::fprintf(stderr,
                 "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan ignored: num bath beams != num ss beams: %d "
                 "%d\n",
                 "qzr_rt_em710tvx", ti[0], ti[1], ti[2], ti[3], ti[4], ti[5], ti[6], p.png_nbeams, p.png_nbeams_ss);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_rt_em710tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_em710tvx");
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  int status = qzr_em710tvx_rd_data(verbose, d, store, error);

  if (status == QZ_SUCCESS) {
    const int kind = store->kind;
    if (kind == QZ_DATA_DATA) {
      status = feed_lists(verbose, d, qz::simrad3::current_slot(*store), error);
      if (status == QZ_SUCCESS) status = check_sidescan(verbose, store, error);
    } else if (kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3) {
      // Attitude at the fix; before the first ping the list is empty and
      // the interpolation's error (not enough data) stands beside success.
      const double t = time_of(verbose, store->pos_date, store->pos_msec);
      double heave = 0.0, roll = 0.0, pitch = 0.0;
      qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, error);
      if (!(rint_to_int(roll / 0.01, store->pos_roll) && rint_to_int(pitch / 0.01, store->pos_pitch) &&
            rint_to_int(heave / 0.01, store->pos_heave))) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        status = QZ_FAILURE;
      }
    }
  }

  d->new_error = *error;
  d->new_kind = store->kind;
  qz::trace::completed(verbose, "qzr_rt_em710tvx");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", store->kind);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_em710tvx_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  const WriteEntry *entry = writer_for(store->kind, store->type);
  if (entry == nullptr || w == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  // Files this driver writes are little-endian whatever order they were read in.
  DatagramOut out(&w->io.out, &w->io.out_capacity, 1);
  const int status = entry->write(verbose, d, store, out, error);
  if (!out.ok()) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  // A record some of whose datagrams could not be written keeps the others.
  if (out.size() > 0) {
    std::size_t size = out.size();
    int e = QZ_ERROR_NONE;
    if (qz_fileio_put(verbose, d, reinterpret_cast<const char *>(out.data()), &size, &e) != QZ_SUCCESS ||
        size != out.size()) {
      // A short write is a failed write, never an end of data.
      *error = QZ_ERROR_WRITE_FAIL;
      return QZ_FAILURE;
    }
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em710tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_em710tvx");
  const int status = qzr_em710tvx_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  qz::trace::completed(verbose, "qzr_wt_em710tvx");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
