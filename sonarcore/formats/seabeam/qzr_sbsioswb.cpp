// Format 16 driver: SIO swath-bathy labelled records of the classic Sea Beam
// to and from the store. Bodies after the 36-byte header (big-endian):
//
//   survey "SR", sensor "SB"    sensor block (4): eclipse_time, eclipse_heading (int16)
//                               data block (<= 80): beams_bath, scale_factor (int16),
//                               then beams_bath pairs of bath, across_track (int16)
//   comment "TR", any sensor    data block: data_size characters, no NUL
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/formats/seabeam/qzr_sbsioswb.h"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/formats/seabeam/sb_labelled.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

namespace lab = qz::siolabel;

constexpr int kSensorSize = 4;
constexpr int kPairs = QZSYS_SB_BEAMS;
constexpr int kDataSize = 4 + 4 * kPairs;  // 80
constexpr int kCommentSize = QZSYS_SB_COMMENT_LENGTH;
constexpr int kScaleFactor = 100;
constexpr int kDepthMax = 11000;
constexpr int kAcrossMax = 11000;

// Survey beams go straight to the store; a comment waits here for it.
struct WorkArea {
  int32_t kind;
  char comment[kCommentSize];
};

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

// Rounding of the position and heading values, all far inside 2^52, without
// a call into the maths library: there v - trunc(v) is exact.
long long round_half_away(double v) {
  const auto t = static_cast<long long>(v);
  const double f = v - static_cast<double>(t);
  return t + (f >= 0.5) - (f <= -0.5);
}

// floor(heading x 18.204444444 + 0.5) in fixed point with 40 fraction bits:
// the same as in doubles for every heading a record can hold (all 65536
// tested), the nearest integer step being far wider than the error.
constexpr int kHeadingBits = 40;
constexpr int64_t kHeadingScale = static_cast<int64_t>(18.204444444 * (int64_t{1} << kHeadingBits) + 0.5);

uint16_t heading_units(int heading) {
  return static_cast<uint16_t>((heading * kHeadingScale + (int64_t{1} << (kHeadingBits - 1))) >> kHeadingBits);
}

// Whole minutes and rounded 1e-4 minutes of `degrees` (below 575).
[[gnu::noinline]] void minutes_of(double degrees, uint16_t &whole, uint16_t &tenthousandths) {
  const int minutes = static_cast<int>(degrees * 60.0);
  whole = static_cast<uint16_t>(minutes);
  tenthousandths = static_cast<uint16_t>(round_half_away((degrees - minutes / 60.0) * 600000.0));
}

// minutes_of for `m` in 1e-7 degrees, in integers: its doubles stray from
// the exact quotients by far less than a rounding step, so both agree
// wherever the rounding is not a tie (tested for every 32-bit value). Ties,
// whole minutes and m <= 0 are left to minutes_of (false), about one
// position in fifty.
[[gnu::always_inline]] inline bool split_minutes(int64_t m, uint16_t &whole, uint16_t &tenthousandths) {
  if (m <= 0) return false;
  const uint64_t micro = 6 * static_cast<uint64_t>(m);  // 1e-6 minutes
  const uint64_t minutes = micro / 1'000'000;
  const auto up = static_cast<uint32_t>(micro - minutes * 1'000'000) + 50;
  const uint32_t steps = up / 100;
  if (up == 50 || steps * 100 == up) return false;
  whole = static_cast<uint16_t>(minutes);
  tenthousandths = static_cast<uint16_t>(steps);
  return true;
}

int finish_read(int verbose, qz_io_descriptor &d, int kind, const char *name, int status, int *error) {
  d.new_kind = kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, name, status, error);
}

// The record's kind for format 16: survey, comment or 0 (rejected).
int accepted_kind(const lab::Header &h) {
  if (lab::is_code(h.data_type, lab::kLabelSurvey))
    return lab::is_code(h.sensor_type, lab::kSensorSeaBeam) && h.year != 0 ? QZ_DATA_DATA : 0;
  if (lab::is_code(h.data_type, lab::kLabelComment)) return QZ_DATA_COMMENT;
  return 0;
}

void comment_to_store(const WorkArea &w, qzsys_sb &s) {
  s.kind = QZ_DATA_COMMENT;
  const size_t len = strnlen(w.comment, QZSYS_SB_COMMENT_LENGTH - 1);
  std::memcpy(s.comment, w.comment, len);
  std::memset(s.comment + len, 0, QZSYS_SB_COMMENT_LENGTH - len);
}

// Pair i of the block into store element k; a pair past the `held` whole
// pairs of the block, or out of range, is null. A pair is read as one word
// with the bytes of each half swapped, bath in the low half: the swap is a
// byte shuffle, the rest shifts and masks, so loops of it vectorise with no
// branch.
[[gnu::always_inline]] inline void pair_to_store(const unsigned char *pairs, int i, int k, int held,
                                                 qzsys_sb *__restrict s) {
  const auto word = static_cast<int32_t>(std::rotl(qz::get_be<uint32_t>(pairs + 4 * i), 16));
  const int32_t bath = static_cast<int32_t>(static_cast<uint32_t>(word) << 16) >> 16, across = word >> 16;
  const bool keep = (i < held) & (bath <= kDepthMax) & (static_cast<uint32_t>(across + kAcrossMax) <= 2 * kAcrossMax);
  const int32_t mask = -static_cast<int32_t>(keep);
  s->deph[k] = bath & mask;
  s->dist[k] = across & mask;
}

// The first n pairs, last first, into the store, with wider vectors where
// the processor has them. The full ping (Full: all 19 pairs held) goes as
// three runs of eight, the last overlapping the second, so no pair takes a
// scalar tail. The block and the store never overlap.
template <int N, bool Full>
QZ_TEMPLATE_CLONES_AVX2 void pairs_to_store(const unsigned char *__restrict pairs, int count, int held,
                                            qzsys_sb *__restrict s) {
  if constexpr (Full) {
    static_assert(N >= 16);
    constexpr int kRun = 8;
    for (int k = 0; k < kRun; k++) pair_to_store(pairs, N - 1 - k, k, N, s);
    for (int k = kRun; k < 2 * kRun; k++) pair_to_store(pairs, N - 1 - k, k, N, s);
    for (int k = N - kRun; k < N; k++) pair_to_store(pairs, N - 1 - k, k, N, s);
  } else {
    const int n = N != 0 ? N : count;
    for (int k = 0; k < n; k++) pair_to_store(pairs, n - 1 - k, k, held, s);
  }
}

// A survey record into the store: header, eclipse time and the data
// block's pairs (beams_bath already checked to be at most 19).
[[gnu::always_inline]] inline void survey_to_store(const lab::Header &h, const unsigned char *sensor,
                                                   const unsigned char *data, int held, qzsys_sb &s) {
  s.kind = QZ_DATA_DATA;
  if (!split_minutes(h.lon < 0 ? int64_t{h.lon} + 3'600'000'000 : h.lon, s.lon2u, s.lon2b)) {
    double lon = h.lon * 1.0e-7;
    if (lon < 0.0) lon += 360.0;
    minutes_of(lon, s.lon2u, s.lon2b);
  }
  if (!split_minutes(int64_t{h.lat} + 900'000'000, s.lat2u, s.lat2b))
    minutes_of(h.lat * 1.0e-7 + 90.0, s.lat2u, s.lat2b);
  s.year = h.year;
  s.day = h.day;
  s.min = h.min;
  s.sec = h.sec / 100;
  const int heading = h.heading < 0 ? h.heading + 3600 : h.heading;
  s.sbhdg = heading_units(heading);
  const int n = qz::get_be<uint16_t>(data);
  // The full ping, the usual one, with a fixed count that vectorises.
  if (n == kPairs && held >= kPairs) {
    pairs_to_store<kPairs, true>(data + 4, n, held, &s);
  } else {
    pairs_to_store<0, false>(data + 4, n, held, &s);
    // Beams the record does not carry are null, not the previous ping's.
    for (int k = n; k < kPairs; k++) s.deph[k] = s.dist[k] = 0;
  }
  s.sbtim = qz::get_be<uint16_t>(sensor);
  s.axis = s.major = s.minor = 0;
}

// The usual record: a survey ping with full blocks (and at most 19 pairs).
constexpr int kSurveyRecord = lab::kHeaderSize + kSensorSize + kDataSize;

bool full_survey(const lab::Header &h) {
  return accepted_kind(h) == QZ_DATA_DATA && h.sensor_size == kSensorSize && h.data_size == kDataSize;
}

// Any record but a full survey ping in the read window: the header
// searched for in the stream, then the blocks by their sizes. Kept out of
// the usual call, which then keeps no registers for it.
[[gnu::noinline]] int read_searching(int verbose, qz_io_descriptor &d, WorkArea &w, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_rt_sbsioswb";
  w.kind = QZ_DATA_DATA;
  unsigned char bytes[lab::kHeaderSize];
  const lab::Found found = lab::find_header(d, bytes, lab::Limits{});
  if (!found.found) {
    *error = QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, w.kind, kName, QZ_FAILURE, error);
  }
  const qz::FrameWatch watch(
      kName, "record", [&] { return lab::record_offset(d); }, [&] { return *error == QZ_ERROR_READ_EOF; });
  if (verbose >= 5 && found.skipped > 0)
    std::fprintf(stderr, "\ndbg5  %lld bytes skipped in SONARCORE function <%s>\n", found.skipped, kName);
  lab::Header h;
  lab::decode_header(bytes, h);
  const int kind = accepted_kind(h);
  // Blocks larger than the work area holds, or negative sizes, make the
  // record unintelligible; it is skipped by its sizes to stay in step.
  const int data_max = kind == QZ_DATA_COMMENT ? kCommentSize : kDataSize;
  if (kind == 0 || h.sensor_size < 0 || h.sensor_size > kSensorSize || h.data_size < 0 || h.data_size > data_max) {
    w.kind = 0;
    *error = lab::skip(d, h.sensor_size) && lab::skip(d, h.data_size) ? QZ_ERROR_UNINTELLIGIBLE : QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, w.kind, kName, QZ_FAILURE, error);
  }

  // Both blocks come in one read. Full survey blocks are decoded where they
  // lie; others from a copy where missing bytes read as zero, so nothing of
  // the previous record carries over.
  const int size = h.sensor_size + h.data_size;
  const unsigned char *in = size > 0 ? lab::take(d, size) : nullptr;
  if (size > 0 && in == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return finish_read(verbose, d, w.kind, kName, QZ_FAILURE, error);
  }
  unsigned char short_sensor[kSensorSize];
  unsigned char blocks[kSensorSize + kCommentSize];
  const unsigned char *sensor = nullptr, *data = nullptr;
  if (kind == QZ_DATA_DATA && h.sensor_size == kSensorSize && h.data_size == kDataSize) {
    sensor = in;
    data = in + kSensorSize;
  } else {
    std::memset(blocks, 0, sizeof blocks);
    if (size > 0) std::memcpy(blocks, in, static_cast<size_t>(size));
    std::memset(short_sensor, 0, sizeof short_sensor);
    std::memcpy(short_sensor, blocks, static_cast<size_t>(h.sensor_size));
    sensor = short_sensor;
    data = blocks + h.sensor_size;
  }
  if (kind == QZ_DATA_DATA && qz::get_be<uint16_t>(data) > kPairs) {
    w.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return finish_read(verbose, d, w.kind, kName, QZ_FAILURE, error);
  }
  if (kind == QZ_DATA_COMMENT) std::memcpy(w.comment, data, kCommentSize);
  w.kind = kind;
  if (store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_sb *>(store_ptr);
    if (kind == QZ_DATA_DATA)
      survey_to_store(h, sensor, data, std::max(0, h.data_size / 4 - 1), s);
    else
      comment_to_store(w, s);
  }
  qz::trace::value(verbose, "kind", w.kind);
  return finish_read(verbose, d, w.kind, kName, QZ_SUCCESS, error);
}

[[gnu::always_inline]] inline int read_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_rt_sbsioswb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  WorkArea &w = *static_cast<WorkArea *>(d.work_area);
  *error = QZ_ERROR_NONE;

  // A full survey record at the read position is decoded where it lies in
  // the read window; anything else takes the searching way, which
  // finds the same record when it is one. The header comes first, so that a
  // pipe is not read past a shorter record.
  {
    qz::generic::Window in(d);
    int ignore = QZ_ERROR_NONE;
    // The header is decoded again from the whole record: its fields would
    // otherwise be kept across the second peek, which may read.
    const unsigned char *head = in.peek(0, lab::kHeaderSize, &ignore);
    bool full = false;
    if (head != nullptr) {
      lab::Header first;
      lab::decode_header(head, first);
      full = full_survey(first);
    }
    const unsigned char *record = full ? in.peek(0, kSurveyRecord, &ignore) : nullptr;
    if (record != nullptr && qz::get_be<uint16_t>(record + lab::kHeaderSize + kSensorSize) <= kPairs) {
      d.file_record_pos = d.file_bytes_read;
      in.consume(kSurveyRecord);
      if (store_ptr != nullptr) {
        lab::Header h;
        lab::decode_header(record, h);
        const unsigned char *sensor = record + lab::kHeaderSize;
        survey_to_store(h, sensor, sensor + kSensorSize, kPairs, *static_cast<qzsys_sb *>(store_ptr));
      }
      // The kind goes to the descriptor alone: the work area's is for the
      // searching way.
      qz::trace::value(verbose, "kind", QZ_DATA_DATA);
      return finish_read(verbose, d, QZ_DATA_DATA, kName, QZ_SUCCESS, error);
    }
  }

  return read_searching(verbose, d, w, store_ptr, error);
}

}  // namespace

extern "C" {

int qzr_alm_sbsioswb(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_sbsioswb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(WorkArea));
  d.record_size = 0;
  int status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    *static_cast<WorkArea *>(d.work_area) = WorkArea{};
    status = qzsys_sb_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  if (status == QZ_SUCCESS) std::memset(d.own_store, 0, sizeof(qzsys_sb));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sbsioswb(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_sbsioswb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE;
  QZ_FREED(verbose, &d.work_area, &e1);
  const int status = qzsys_sb_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sbsioswb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::trace::untraced_apart<read_slot>(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sbsioswb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sbsioswb";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  const qzsys_sb &s = *static_cast<const qzsys_sb *>(store_ptr);
  *error = QZ_ERROR_NONE;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_COMMENT) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);

  lab::Header h;
  unsigned char out[lab::kHeaderSize + kSensorSize + kCommentSize] = {};
  size_t size = lab::kHeaderSize;
  if (s.kind == QZ_DATA_DATA) {
    std::memcpy(h.sensor_type, lab::kSensorSeaBeam, 2);
    std::memcpy(h.data_type, lab::kLabelSurvey, 2);
    h.sensor_size = kSensorSize;
    h.data_size = kDataSize;
    // The other formats of the system fill the minutes from whole 16-bit
    // words, which can pass a turn (and the pole): the longitude is the same
    // angle within a turn, a latitude past the field's range is held at its end.
    double lon = std::fmod(s.lon2u / 60.0 + s.lon2b / 600000.0, 360.0) * 1.0e7;
    if (lon > 1.8e9) lon -= 3.6e9;
    h.lon = static_cast<int32_t>(lon);
    h.lat = qz::trunc_to<int32_t>((s.lat2u / 60.0 + s.lat2b / 600000.0 - 90.0) * 1.0e7);
    h.year = static_cast<int16_t>(s.year);
    h.day = static_cast<int16_t>(s.day);
    h.min = static_cast<int16_t>(s.min);
    h.sec = static_cast<int16_t>(static_cast<int64_t>(s.sec) * 100);
    h.heading = static_cast<int16_t>(std::lround(s.sbhdg * 0.054931641625));
    unsigned char *p = out + lab::kHeaderSize;
    qz::put_be<int16_t>(p, static_cast<int16_t>(s.sbtim));
    qz::put_be<int16_t>(p + 2, static_cast<int16_t>(s.sbhdg));
    p += kSensorSize;
    qz::put_be<int16_t>(p, kPairs);
    qz::put_be<int16_t>(p + 2, kScaleFactor);
    for (int i = 0; i < kPairs; i++) {
      qz::put_be<int16_t>(p + 4 + 4 * i, static_cast<int16_t>(s.deph[kPairs - 1 - i]));
      qz::put_be<int16_t>(p + 6 + 4 * i, static_cast<int16_t>(s.dist[kPairs - 1 - i]));
    }
    size += kSensorSize + kDataSize;
  } else {
    std::memcpy(h.data_type, lab::kLabelComment, 2);
    const size_t len = strnlen(s.comment, QZSYS_SB_COMMENT_LENGTH - 1);
    h.data_size = static_cast<int16_t>(len);
    std::memcpy(out + lab::kHeaderSize, s.comment, len);
    size += len;
  }
  lab::encode_header(h, out);
  if (std::fwrite(out, 1, size, d.qzfp) != size) *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
