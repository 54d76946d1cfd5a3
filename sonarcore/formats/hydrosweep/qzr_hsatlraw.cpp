// Driver of the raw text Hydrosweep DS format 21: assembles the labelled
// records into store records (a ping joins ERGNMESS or ERGNEICH with
// ERGNSLZT and ERGNAMPL), fills the travel times a survey ping lacks, and
// writes a store as the records of its kind.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "sonarcore/formats/hydrosweep/hsatlraw_records.hpp"
#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

namespace raw = qz::hsatlraw;

constexpr int kBeams = QZSYS_HSDS_BEAMS;

// The work area: the record being assembled, the label line that ended the
// last ping (it starts the next call), and the writer's text. The label is
// kept here, not process-wide, so each open file has its own.
struct Work {
  qzsys_hsds rec;
  int saved;
  int type;
  int shift;
  raw::Line label;
  raw::Line line;
  raw::Seen seen;
  raw::Output out;
  int stream_sized;  // writing: the stream's buffer is settled
};
static_assert(std::is_trivially_destructible_v<Work>);

// Clears the record; mode 1 keeps the values that last from record to
// record (mean velocity, profile, position sensors). They are one run of
// fields, from draught to sensors, so only what lies around it is cleared.
void zero(qzsys_hsds &w, int mode) {
  if (mode == 0) {
    std::memset(&w, 0, sizeof(w));
    std::strcpy(w.sensors, "POS");
    return;
  }
  auto *bytes = reinterpret_cast<unsigned char *>(&w);
  constexpr size_t kKeepFrom = offsetof(qzsys_hsds, draught);
  constexpr size_t kKeepEnd = offsetof(qzsys_hsds, sensors) + sizeof(w.sensors);
  qz::clear_bytes(bytes, kKeepFrom);
  qz::clear_bytes(bytes + kKeepEnd, sizeof(w) - kKeepEnd);
}
static_assert(offsetof(qzsys_hsds, draught) < offsetof(qzsys_hsds, mean_velocity) &&
              offsetof(qzsys_hsds, mean_velocity) < offsetof(qzsys_hsds, keel_velocity) &&
              offsetof(qzsys_hsds, keel_velocity) < offsetof(qzsys_hsds, tide) &&
              offsetof(qzsys_hsds, tide) < offsetof(qzsys_hsds, num_vel) &&
              offsetof(qzsys_hsds, num_vel) < offsetof(qzsys_hsds, water_depth) &&
              offsetof(qzsys_hsds, water_depth) < offsetof(qzsys_hsds, velocity) &&
              offsetof(qzsys_hsds, velocity) < offsetof(qzsys_hsds, pos_corr_x) &&
              offsetof(qzsys_hsds, pos_corr_x) < offsetof(qzsys_hsds, pos_corr_y) &&
              offsetof(qzsys_hsds, pos_corr_y) < offsetof(qzsys_hsds, sensors) &&
              offsetof(qzsys_hsds, sensors) + sizeof(qzsys_hsds::sensors) == offsetof(qzsys_hsds, comment),
              "the fields kept from record to record are one run, draught to sensors");

// Bytes of the file read so far: counted by the line reads, which spares a
// call into the system per record.
int position(const Work &w) {
  return static_cast<int>(w.label.bytes + w.line.bytes);
}

// Reads labelled records until one store record is whole; the error of the
// call (0 for a record).
int assemble(qz_io_descriptor &d, Work &w) {
  qzsys_hsds &r = w.rec;
  zero(r, 1);
  w.seen.header.valid = false;
  d.file_record_pos = d.file_bytes_read;
  int expect = raw::kNone;
  int error = QZ_ERROR_NONE;
  for (;;) {
    if (w.saved != 0) {
      w.saved = 0;
    } else {
      d.file_bytes_read = position(w);
      if (raw::read_line(d.qzfp, 0, w.label) != QZ_ERROR_NONE) {
        d.file_bytes_read = position(w);
        if (expect != raw::kNone) break;  // the ping as read so far
        return QZ_ERROR_READ_EOF;
      }
      w.type = raw::classify(w.label, &w.shift);
    }
    if (w.type == raw::kRawLine) {
      qz::hsds::copy_text(r.comment, sizeof(r.comment), raw::terminated(w.label) + w.shift, sizeof(w.label.text));
      d.file_bytes_read = position(w);
      r.kind = QZ_DATA_RAW_LINE;
      return QZ_ERROR_UNINTELLIGIBLE;
    }
    if (expect != raw::kNone && w.type != expect) {
      w.saved = 1;  // this label starts the next call
      break;
    }
    const int result = raw::read_record(d.qzfp, w.type, w.shift, r, w.line, w.seen);
    d.file_bytes_read = position(w);
    if (result != QZ_ERROR_NONE) continue;  // the record is skipped
    bool done = true;
    switch (w.type) {
      case raw::kHydi: r.kind = QZ_DATA_MEAN_VELOCITY; break;
      case raw::kPara: r.kind = QZ_DATA_STANDBY; break;
      case raw::kPosi: r.kind = QZ_DATA_NAV_SOURCE; break;
      case raw::kCtds: r.kind = QZ_DATA_VELOCITY_PROFILE; break;
      case raw::kCmnt: r.kind = QZ_DATA_COMMENT; break;
      case raw::kEich:
      case raw::kMess:
        r.kind = w.type == raw::kMess ? QZ_DATA_DATA : QZ_DATA_CALIBRATE;
        expect = raw::kSlzt;
        done = false;
        break;
      case raw::kSlzt:
        if (expect != raw::kSlzt) return QZ_ERROR_UNINTELLIGIBLE;
        expect = raw::kAmpl;
        done = false;
        break;
      case raw::kAmpl:
        if (expect != raw::kAmpl) return QZ_ERROR_UNINTELLIGIBLE;
        break;
      default: break;
    }
    if (done) break;
  }
  r.year = qz::hsds::full_year(r.year);
  return error;
}

// Travel times and velocities a survey ping lacks, from its depths: into s,
// a copy of r, reading r (the copy's bytes may not have landed yet).
void fill_survey(const qzsys_hsds &r, qzsys_hsds &s) {
  const double mean_velocity = r.mean_velocity > 0.0 ? r.mean_velocity : 1500.0;
  const double time_scale = r.time_scale != 0.0 ? r.time_scale : 0.01;
  s.mean_velocity = mean_velocity;
  if (!(r.keel_velocity > 0.0)) s.keel_velocity = 1500.0;
  s.time_scale = time_scale;
  if (!(r.time_center > 0.0) && r.depth_center != 0.0)
    s.time_center = (std::fabs(r.depth_center) + r.draught + r.heave) / mean_velocity;
  // Most pings have every travel time: one vector pass finds out.
  int lacking = 0;
  for (int i = 0; i < kBeams; i++)
    lacking |= static_cast<int>(r.travel_time[i] <= 0) & static_cast<int>(r.depth[i] != 0);
  for (int i = 0; lacking && i < kBeams; i++) {
    if (r.travel_time[i] > 0 || r.depth[i] == 0) continue;
    const double x = r.distance[i] * r.depth_scale;
    const double z = (std::abs(r.depth[i]) + r.draught + r.heave) * r.depth_scale;
    s.travel_time[i] = qz::trunc_to<int>(2.0 * std::sqrt(x * x + z * z) / mean_velocity / time_scale);
  }
}

}  // namespace

extern "C" {

int qzr_zero_hsatlraw(int verbose, void *data_ptr, int mode, int *error) try {
  qz::trace::called(verbose, "qzr_zero_hsatlraw");
  if (data_ptr != nullptr) zero(*static_cast<qzsys_hsds *>(data_ptr), mode);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzr_zero_hsatlraw", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_alm_hsatlraw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hsatlraw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    auto *w = new (d.work_area) Work();  // trivially destructible: freeing the block ends it
    zero(w->rec, 0);
    w->out.clear();
    status = qzsys_hsds_alloc(verbose, &d, &d.own_store, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hsatlraw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hsatlraw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  d.work_area_size = 0;
  int e = QZ_ERROR_NONE;
  if (d.own_store != nullptr && qzsys_hsds_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hsatlraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hsatlraw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  *error = assemble(d, w);
  d.new_error = *error;
  d.new_kind = w.rec.kind;
  if (*error != QZ_ERROR_NONE) return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  if (store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_hsds *>(store_ptr);
    qz::copy_bytes(&s, &w.rec, sizeof(s));
    // The ping's own amplitudes are its backscatter.
    s.back_scale = 1.0;
    std::memcpy(s.back, w.rec.amplitude, sizeof(s.back));
    if (w.rec.kind == QZ_DATA_DATA) fill_survey(w.rec, s);
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", w.rec.kind);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hsatlraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hsatlraw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  // Written from the store as it is (flagged beams as beams without data).
  const qzsys_hsds &r = store_ptr != nullptr ? *static_cast<const qzsys_hsds *>(store_ptr) : w.rec;
  qz::size_write_stream(verbose, &d, w.stream_sized);
  w.out.clear();
  if (!raw::write_record(w.out, r)) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (w.out.bad_field() != nullptr) {
    // A value wider than its column would shift every column after it.
    std::fprintf(stderr, "\n%s: %s does not fit its column; record not written\n", kName, w.out.bad_field());
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  d.file_record_pos = d.file_bytes_read;
  const bool ok = qz::hsds::write_exact(d, w.out.data(), w.out.size());
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
