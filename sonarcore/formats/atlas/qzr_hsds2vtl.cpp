// Format 183 driver: the processing format of the STN Atlas multibeams, the
// whole store of each ping as one XDR record ("FROG"), and comments
// ("COMM"). One layout function serves reading and writing.
//
// FROG: code, the START fields, the TRAVELTIMES fields, position and speed
// (208 bytes), then N travel times, amplitudes and status bytes (counted,
// N rounded up to 4), N depths, across- and along-track distances, flags,
// the SIDESCAN fields and samples (counted), the tracking windows and the
// backscatter sets (1940 bytes). Byte fields carry their count in front and
// are padded to 4 bytes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/atlas/qzr_atlas.h"
#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/formats/qz71/generic_stream.hpp"
#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int32_t kFrog = 0x46524F47;
constexpr int32_t kComm = 0x434F4D4D;
constexpr size_t kFixedPart = 208;
constexpr size_t kTailPart = 1940;  // tracking windows and backscatter sets
constexpr double kMaxTravelTime = 20.0;

constexpr size_t round4(size_t n) {
  return (n + 3) & ~size_t{3};
}

// Big-endian arrays of the beams, in one loop that vectorises where the
// processor can swap bytes in vector registers.
template <class T>
void get_be_block(const unsigned char *p, int n, T *out) {
  for (int i = 0; i < n; i++) out[i] = qz::get_be<T>(p + sizeof(T) * i);
}
__attribute__((target_clones("avx2", "default"))) void get_be_array(const unsigned char *p, int n, float *out) {
  get_be_block(p, n, out);
}
__attribute__((target_clones("avx2", "default"))) void get_be_array(const unsigned char *p, int n, double *out) {
  get_be_block(p, n, out);
}

// Reads fields from the record at the front of the read window. A byte
// field takes the count in the file, stores at most its capacity and
// consumes the rest.
class In {
 public:
  In(int verbose, qz::generic::Window &w, int *error) : v_(verbose), w_(w), error_(error) {}
  static constexpr bool kReading = true;

  bool ok() const { return ok_; }
  bool bad() const { return bad_; }
  size_t size() const { return off_; }

  template <class T>
  void get(T &value) {
    if (need(sizeof(T))) {
      value = qz::get_be<T>(base_ + off_);
      off_ += sizeof(T);
    }
  }
  void u16(uint16_t &value) {
    uint32_t u = 0;
    get(u);
    if (ok_) value = static_cast<uint16_t>(u);
  }
  template <class T>
  void array(T *values, int n) {
    if (!need(sizeof(T) * static_cast<size_t>(n))) return;
    get_be_array(base_ + off_, n, values);
    off_ += sizeof(T) * static_cast<size_t>(n);
  }
  void bytes(void *field, size_t capacity, size_t /*count written*/) {
    int32_t n = 0;
    get(n);
    if (!ok_) return;
    if (n < 0) {
      bad_ = ok_ = false;
      return;
    }
    const size_t padded = round4(static_cast<size_t>(n));
    if (!need(padded)) return;
    qz::copy_bytes(field, base_ + off_, std::min(static_cast<size_t>(n), capacity));
    off_ += padded;
  }
  // Brings the next n bytes into view in one read when the file has them,
  // so that the fields within them skip the window; else nothing changes.
  void expect(size_t n) {
    if (!ok_ || off_ + n <= have_ || !w_.fits(static_cast<int64_t>(off_ + n))) return;
    int error = QZ_ERROR_NONE;
    if (const unsigned char *p = w_.peek(v_, off_ + n, &error); p != nullptr) {
      base_ = p;
      have_ = off_ + n;
    } else if (error != QZ_ERROR_NONE) {
      *error_ = error;  // the window could not grow and dropped its bytes
      ok_ = false;
    } else if (have_ > 0) {
      // The window moved its bytes to its front; those in view are there.
      base_ = w_.peek(v_, have_, error_);
      if (base_ == nullptr) ok_ = false;
    }
  }
  // A beam count the arrays cannot hold ends the record before them.
  bool beams_fit(int32_t n) {
    if (n >= 0 && n <= QZSYS_ATLAS_MAXBEAMS) return true;
    bad_ = true;
    ok_ = false;
    return false;
  }

 private:
  bool need(size_t n) {
    if (!ok_) return false;
    if (off_ + n <= have_) return true;
    if (!w_.fits(static_cast<int64_t>(off_ + n)) || (base_ = w_.peek(v_, off_ + n, error_)) == nullptr)
      ok_ = false;
    else
      have_ = off_ + n;
    return ok_;
  }

  int v_;
  qz::generic::Window &w_;
  int *error_;
  const unsigned char *base_ = nullptr;
  size_t off_ = 0;
  size_t have_ = 0;  // bytes from base_ known to be in the window
  bool ok_ = true;
  bool bad_ = false;
};

// Writes fields into a buffer of the record's size.
class Out {
 public:
  explicit Out(unsigned char *buffer) : w_(buffer, 0) {}
  static constexpr bool kReading = false;

  template <class T>
  void get(T &value) {
    w_.write<T>(value);
  }
  void u16(uint16_t &value) { w_.write<uint32_t>(value); }
  template <class T>
  void array(T *values, int n) {
    for (int i = 0; i < n; i++) w_.write<T>(values[i]);
  }
  void bytes(void *field, size_t capacity, size_t count) {
    (void)capacity;
    w_.write<int32_t>(static_cast<int32_t>(count));
    w_.bytes(field, count);
    w_.zeros(round4(count) - count);
  }
  bool beams_fit(int32_t) { return true; }
  void expect(size_t) {}

 private:
  qz::Writer w_;
};

// The FROG record after its code, in file order, for both directions.
template <class IO>
void frog(IO &io, qzsys_atlas &s) {
  io.get(s.start_ping_no);
  io.get(s.start_transmit_time_d);
  io.bytes(s.start_opmode, sizeof(s.start_opmode), sizeof(s.start_opmode));
  for (double *v : {&s.start_heave, &s.start_roll, &s.start_pitch, &s.start_heading, &s.start_ckeel, &s.start_cmean,
                    &s.start_depth_min, &s.start_depth_max})
    io.get(*v);
  io.get(s.tt_ping_no);
  io.get(s.tt_transmit_time_d);
  io.get(s.tt_beam_table_index);
  io.get(s.tt_beam_cnt);
  for (int32_t *v : {&s.tt_long1, &s.tt_long2, &s.tt_long3, &s.tt_xdraught}) io.get(*v);
  for (double *v :
       {&s.tt_double1, &s.tt_double2, &s.tt_sensdraught, &s.tt_draught, &s.proc_navlon, &s.proc_navlat, &s.proc_speed})
    io.get(*v);
  if (!io.beams_fit(s.tt_beam_cnt)) return;
  const int n = s.tt_beam_cnt;
  const size_t m = round4(static_cast<size_t>(n));
  io.expect(28 * static_cast<size_t>(n) + 3 * (4 + m) + 40);  // to the sidescan pixels
  io.array(s.tt_traveltime, n);
  io.bytes(s.tt_amplitude, sizeof(s.tt_amplitude), m);
  io.bytes(s.tt_status, sizeof(s.tt_status), m);
  io.array(s.proc_bath, n);
  io.array(s.proc_bathacrosstrack, n);
  io.array(s.proc_bathalongtrack, n);
  io.bytes(s.proc_beamflag, sizeof(s.proc_beamflag), m);
  io.get(s.ss_ping_no);
  for (double *v : {&s.ss_transmit_time_d, &s.ss_timedelay, &s.ss_timespacing}) io.get(*v);
  io.get(s.ss_max_side_bb_cnt);
  io.get(s.ss_max_side_sb_cnt);
  const size_t pixels = IO::kReading ? 0 : round4(static_cast<size_t>(s.ss_max_side_bb_cnt + s.ss_max_side_sb_cnt));
  io.bytes(s.ss_pixels, sizeof(s.ss_pixels), pixels);
  io.expect(kTailPart);
  io.get(s.tr_transmit_time_d);
  io.get(s.tr_ping_no);
  io.get(s.tr_window_mode);
  io.get(s.tr_no_of_win_groups);
  for (int k = 0; k < QZSYS_ATLAS_MAXWINDOWS; k++) {
    io.get(s.tr_window_count[k]);
    io.get(s.tr_window_start[k]);
    io.get(s.tr_window_stop[k]);
  }
  io.get(s.bs_transmit_time_d);
  io.get(s.bs_ping_no);
  io.u16(s.bs_nrActualGainSets);
  for (float *v : {&s.bs_rxGup, &s.bs_rxGain, &s.bs_ar}) io.get(*v);
  for (int k = 0; k < QZSYS_ATLAS_MAXRXSETS; k++) {
    io.get(s.bs_tvgrx_time[k]);
    io.get(s.bs_tvgrx_gain[k]);
  }
  io.u16(s.bs_nrTxSets);
  for (int k = 0; k < QZSYS_ATLAS_MAXTXSETS; k++) {
    io.get(s.bs_tx_beam_index[k]);
    io.get(s.bs_tx_level[k]);
    io.get(s.bs_tx_beam_angle[k]);
    io.get(s.bs_tx_pulse_length[k]);
  }
  io.u16(s.bs_nrBsSets);
  io.array(s.bs_tau, QZSYS_ATLAS_MAXBSSETS);
  io.bytes(s.bs_amplitude, sizeof(s.bs_amplitude), QZSYS_ATLAS_MAXBSSETS);
  io.bytes(s.bs_nis, sizeof(s.bs_nis), QZSYS_ATLAS_MAXBSSETS);
}

size_t frog_size(const qzsys_atlas &s) {
  const size_t n = static_cast<size_t>(s.tt_beam_cnt);
  const size_t m = round4(n);
  const size_t pixels = round4(static_cast<size_t>(s.ss_max_side_bb_cnt + s.ss_max_side_sb_cnt));
  return kFixedPart + 4 * n + (4 + m) * 3 + 24 * n + 36 + (4 + pixels) + kTailPart;
}

bool ping_ok(const qzsys_atlas &s) {
  const long pixels = static_cast<long>(s.ss_max_side_bb_cnt) + s.ss_max_side_sb_cnt;
  if (s.ss_max_side_bb_cnt < 0 || s.ss_max_side_sb_cnt < 0 || pixels > QZSYS_ATLAS_MAXPIXELS || s.start_opmode[0] != 1)
    return false;
  for (int i = 0; i < s.tt_beam_cnt; i++)
    if (s.tt_traveltime[i] > kMaxTravelTime) return false;
  return true;
}

int read_record(int verbose, qz_io_descriptor &d, qzsys_atlas &s, int *error) {
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  qz::generic::Window w(d);
  int32_t code = 0;
  // Word by word to the next record code.
  for (;;) {
    const unsigned char *p = w.peek(verbose, 4, error);
    if (p == nullptr) {
      if (*error == QZ_ERROR_NONE) {
        w.consume_rest();
        *error = QZ_ERROR_READ_EOF;
      }
      return QZ_FAILURE;
    }
    code = qz::get_be<int32_t>(p);
    w.consume(4);
    if (code == kFrog || code == kComm) break;
  }
  In in(verbose, w, error);
  if (code == kComm) {
    s.kind = QZ_DATA_COMMENT;
    std::memset(s.comment, 0, sizeof(s.comment));
    in.bytes(s.comment, sizeof(s.comment) - 1, 0);
  } else {
    in.expect(kFixedPart - 4);
    frog(in, s);
    s.kind = s.start_opmode[12] != 0 ? QZ_DATA_CALIBRATE : QZ_DATA_DATA;
  }
  if (in.bad()) {
    // The fields read so far are left behind; the search goes on after them.
    w.consume(in.size());
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (!in.ok()) {
    if (*error == QZ_ERROR_NONE) {
      w.consume_rest();
      *error = QZ_ERROR_READ_EOF;
    }
    return QZ_FAILURE;
  }
  w.consume(in.size());
  if (code == kFrog && !ping_ok(s)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

int write_record(int verbose, qz_io_descriptor &d, qzsys_atlas &s, int *error) {
  *error = QZ_ERROR_NONE;
  size_t size = 0;
  const bool ping = s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_CALIBRATE;
  size_t comment_length = 0;
  if (ping) {
    // Counts the store cannot hold are refused before anything is written.
    if (s.tt_beam_cnt < 0 || s.tt_beam_cnt > QZSYS_ATLAS_MAXBEAMS || s.ss_max_side_bb_cnt < 0 ||
        s.ss_max_side_sb_cnt < 0 ||
        static_cast<long>(s.ss_max_side_bb_cnt) + s.ss_max_side_sb_cnt > QZSYS_ATLAS_MAXPIXELS) {
      *error = QZ_ERROR_WRITE_FAIL;
      return QZ_FAILURE;
    }
    size = frog_size(s);
  } else if (s.kind == QZ_DATA_COMMENT) {
    comment_length = strnlen(s.comment, sizeof(s.comment) - 1);
    size = 8 + round4(comment_length + 1);
  } else {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  if (qz::generic::ensure_driver_buffer(verbose, d, size, error) != QZ_SUCCESS) return QZ_FAILURE;
  auto *buffer = reinterpret_cast<unsigned char *>(d.driver_buffer);
  Out out(buffer + 4);
  if (ping) {
    qz::put_be<int32_t>(buffer, kFrog);
    frog(out, s);
  } else {
    qz::put_be<int32_t>(buffer, kComm);
    char text[QZSYS_ATLAS_COMMENT_LENGTH] = {};
    std::memcpy(text, s.comment, comment_length);
    out.bytes(text, sizeof(text), round4(comment_length + 1));
  }
  return qz::generic::write_record(d, buffer, size, error);
}

}  // namespace

extern "C" {

int qzr_alm_hsds2vtl(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hsds2vtl";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area = nullptr;
  d.work_area_size = 0;
  const int status = qzsys_atlas_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hsds2vtl(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hsds2vtl";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  qz::generic::release_driver_buffer(verbose, d);
  const int status = qzsys_atlas_deall(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hsds2vtl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hsds2vtl";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_atlas *>(store_ptr);
  const int status = read_record(verbose, d, s, error);
  d.new_error = *error;
  d.new_kind = s.kind;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hsds2vtl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hsds2vtl";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = write_record(verbose, d, *static_cast<qzsys_atlas *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
