// Format 94 driver: finds XSE frames in the stream, pairs the multibeam and
// sidescan frames of a ping into one survey record, keeps frames it does not
// decode whole, and writes records back frame by frame.
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/formats/elac/qzr_l3xseraw.h"

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/elac/xse_frames.hpp"
#include "sonarcore/formats/elac/xse_internal.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_xse.h"

namespace {

using qz::xse::kMaxFrameLength;

// save_int elements of the pairing state.
constexpr int kExpected = 2;    // frame id that completes the record: 0, 5 or 6
constexpr int kParked = 3;      // 1: a multibeam frame waits in the frame buffer
constexpr int kParkedId = 4;
constexpr int kParkedLength = 8;
constexpr int kSeekable = 9;  // 0 not asked yet, 1 the stream can step back, -1 it cannot

constexpr int kSidescan = 5;
constexpr int kMultibeam = 6;

void count_bytes(qz_io_descriptor &d, long long n) {
  qz::count_on(d.file_bytes_read, static_cast<long long>(n));
}

// First "#HSF" in p[0, n), or null. '#' is rare in frame data, so memchr's
// wide scan finds the candidates faster than a general substring search.
const unsigned char *find_end_mark(const unsigned char *p, size_t n) {
  const unsigned char *const end = p + n;
  while (end - p >= 4) {
    const auto *hash = static_cast<const unsigned char *>(std::memchr(p, '#', static_cast<size_t>(end - p) - 3));
    if (hash == nullptr) return nullptr;
    if (std::memcmp(hash + 1, "HSF", 3) == 0) return hash;
    p = hash + 1;
  }
  return nullptr;
}

// Whether the stream can step back, asked of it once: a position asked per
// frame is a system call per frame.
bool seekable(qz_io_descriptor &d, std::FILE *fp) {
  int &state = d.save_int[kSeekable];
  if (state == 0) state = ftello(fp) >= 0 ? 1 : -1;
  return state > 0;
}

enum class FrameRead { Ok, End, TooLong };

// Reads the next frame into buf, from its "$HSF" through the first "#HSF"
// after the size field. Bytes before the start mark are skipped silently.
FrameRead read_frame(qz_io_descriptor &d, unsigned char *buf, int &length) {
  FILE *fp = d.qzfp;
  if (fp == nullptr) return FrameRead::End;
  long long consumed = 0;
  auto next = [&](unsigned char &b) {
    const int c = getc_unlocked(fp);
    if (c == EOF) return false;
    b = static_cast<unsigned char>(c);
    consumed++;
    return true;
  };
  std::array<unsigned char, 4> window{};
  for (auto &b : window)
    if (!next(b)) {
      count_bytes(d, consumed);
      return FrameRead::End;
    }
  const auto found = qz::frame_scan(window, next, [](const auto &w) { return qz::xse::is_mark(w.data(), "$HSF"); });
  if (!found.found) {
    count_bytes(d, consumed);
    return FrameRead::End;
  }
  std::memcpy(buf, "$HSF", 4);
  // A whole frame sets `length`; the caller passes it as 0.
  const qz::FrameWatch watch("qzr_l3xseraw_rd_data", "record", static_cast<uint32_t>(d.file_bytes_read) + consumed - 4,
                             [&] { return std::feof(fp) != 0 && length == 0; });
  for (int i = 4; i < 8; i++)
    if (!next(buf[i])) {
      count_bytes(d, consumed);
      return FrameRead::End;
    }
  int len = 8;
  // Most frames carry a true size: read that much at once and look for the
  // end mark in it, stepping back when it comes earlier.
  const int32_t size = qz::get_be<int32_t>(buf + 4);
  if (size > 0 && size + 12LL <= kMaxFrameLength && seekable(d, fp)) {
    const size_t want = static_cast<size_t>(size) + 4;
    const size_t got = std::fread(buf + 8, 1, want, fp);
    consumed += static_cast<long long>(got);
    const void *mark = find_end_mark(buf + 4, 4 + got);
    if (mark != nullptr) {
      const int end = static_cast<int>(static_cast<const unsigned char *>(mark) - buf) + 4;
      const long long excess = 8 + static_cast<long long>(got) - end;
      if (excess > 0 && fseeko(fp, -static_cast<off_t>(excess), SEEK_CUR) == 0) consumed -= excess;
      length = end;
      count_bytes(d, consumed);
      return FrameRead::Ok;
    }
    len = 8 + static_cast<int>(got);
    if (got < want) {
      count_bytes(d, consumed);
      return FrameRead::End;
    }
  }
  while (true) {
    if (len >= QZSYS_XSE_BUFFER_SIZE) {
      count_bytes(d, consumed);
      return FrameRead::TooLong;
    }
    if (qz::xse::is_mark(buf + len - 4, "#HSF")) break;
    if (!next(buf[len])) {
      count_bytes(d, consumed);
      return FrameRead::End;
    }
    len++;
  }
  length = len;
  count_bytes(d, consumed);
  return FrameRead::Ok;
}

void keep_whole(qzsys_xse &s, const unsigned char *buf, int length) {
  s.kind = QZ_DATA_RAW_LINE;
  s.raw_frame_size = length;
  std::memcpy(s.raw_frame, buf, static_cast<size_t>(length));
}

// A survey frame that arrives with no partner expected starts a new record:
// the frames of the previous one must not be written with it.
void start_survey_record(qz_io_descriptor &d, qzsys_xse &s) {
  if (d.save_int[kExpected] == 0) s.mul_frame = s.sid_frame = 0;
}

int write_frame(qz_io_descriptor &d, const char *buf, int length, int *error) {
  const size_t n = static_cast<size_t>(length);
  const size_t written = d.qzfp != nullptr ? std::fwrite(buf, 1, n, d.qzfp) : 0;
  count_bytes(d, static_cast<long long>(written));
  if (written != n) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_l3xseraw(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_l3xseraw");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_MALLOCD(verbose, QZSYS_XSE_BUFFER_SIZE, &d.work_area, error);
  if (status == QZ_SUCCESS) {
    d.work_area_size = QZSYS_XSE_BUFFER_SIZE;
    status = qzsys_xse_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  return qz::trace::finish(verbose, "qzr_alm_l3xseraw", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_l3xseraw(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_l3xseraw");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.own_store != nullptr) status = qzsys_xse_deall(verbose, sonarcore_ptr, &d.own_store, error);
  int error2 = QZ_ERROR_NONE;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, &error2) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = error2;
  }
  d.work_area_size = 0;
  return qz::trace::finish(verbose, "qzr_dem_l3xseraw", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  auto *buf = static_cast<unsigned char *>(d.work_area);
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  s.sbm_group_properties = s.sbm_group_hrp = s.sbm_group_signal = s.sbm_group_message = 0;
  if (d.save_int[kParked]) s.mul_frame = s.sid_frame = 0;

  int &expected = d.save_int[kExpected];
  int last_id = 0;
  int status = QZ_SUCCESS;
  bool done = false;
  while (!done) {
    int id = 0, length = 0;
    if (d.save_int[kParked]) {
      id = d.save_int[kParkedId];
      length = d.save_int[kParkedLength];
      d.save_int[kParked] = 0;
    } else {
      const FrameRead r = read_frame(d, buf, length);
      if (r != FrameRead::Ok) {
        // A survey frame still waiting for its partner when the file ends is
        // a record of its own: given back now, the end comes at the next read.
        if (r == FrameRead::End && expected != 0) {
          s.kind = QZ_DATA_DATA;
          expected = 0;
          break;
        }
        if (expected != 0 && last_id != expected) {
          s.kind = QZ_DATA_DATA;
          expected = 0;
        }
        d.save_int[kParked] = 0;
        *error = r == FrameRead::End ? QZ_ERROR_READ_EOF : QZ_ERROR_UNINTELLIGIBLE;
        status = QZ_FAILURE;
        break;
      }
      id = length >= 12 ? qz::get_be<int32_t>(buf + 8) : 0;
      last_id = id;
    }
    const char *frame = reinterpret_cast<const char *>(buf);
    if (id == kSidescan) {
      start_survey_record(d, s);
      s.kind = QZ_DATA_DATA;
      qzr_l3xseraw_rd_sidescan(verbose, length, frame, store_ptr, error);
      s.sid_frame = 1;
      if (expected == kSidescan && s.sid_ping == s.mul_ping) {
        if (s.sid_group_avl) {
          expected = 0;
          done = true;
        }
      } else if (expected == 0) {
        expected = kMultibeam;
      }
    } else if (id == kMultibeam) {
      s.kind = QZ_DATA_DATA;
      if (expected == kSidescan) {
        d.save_int[kParked] = 1;
        d.save_int[kParkedId] = kMultibeam;
        d.save_int[kParkedLength] = length;
        expected = 0;
        done = true;
      } else {
        start_survey_record(d, s);
        status = qzr_l3xseraw_rd_multibeam(verbose, length, frame, store_ptr, error);
        s.mul_frame = 1;
        if (expected == kMultibeam && s.sid_ping == s.mul_ping) {
          expected = 0;
          done = true;
        } else {
          expected = kSidescan;
        }
        if (status != QZ_SUCCESS) break;
      }
    } else {
      // Every other frame completes a record of its own; a half-built survey
      // record waits in the store.
      done = true;
      switch (id) {
        case 1:
          qzr_l3xseraw_rd_nav(verbose, length, frame, store_ptr, error);
          s.kind = s.nav_source >= 1 ? QZ_DATA_NAV : QZ_DATA_RAW_LINE;
          break;
        case 2:
          qzr_l3xseraw_rd_svp(verbose, length, frame, store_ptr, error);
          s.kind = QZ_DATA_VELOCITY_PROFILE;
          break;
        case 4:
          qzr_l3xseraw_rd_ship(verbose, length, frame, store_ptr, error);
          s.kind = QZ_DATA_PARAMETER;
          break;
        case 13:
          qzr_l3xseraw_rd_seabeam(verbose, length, frame, store_ptr, error);
          s.kind = s.sbm_group_properties ? QZ_DATA_RUN_PARAMETER : QZ_DATA_RAW_LINE;
          break;
        case 99:
          qzr_l3xseraw_rd_comment(verbose, length, frame, store_ptr, error);
          s.kind = QZ_DATA_COMMENT;
          break;
        default:
          s.kind = QZ_DATA_RAW_LINE;
          break;
      }
      if (s.kind == QZ_DATA_RAW_LINE) keep_whole(s, buf, length);
    }
  }
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_data", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_l3xseraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_l3xseraw");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  int status = qzr_l3xseraw_rd_data(verbose, sonarcore_ptr, store_ptr, error);
  d.new_error = *error;
  d.new_kind = s.kind;
  if (status == QZ_SUCCESS && s.kind == QZ_DATA_NAV) {
    const double t = qz::xse::time_d(s.nav_sec, s.nav_usec);
    // A fix or heading the lists cannot keep fails the record: later pings
    // would be placed without it.
    if (s.nav_group_position)
      status = qz_navint_add(verbose, sonarcore_ptr, t, s.nav_x * qz::xse::kRtd, s.nav_y * qz::xse::kRtd, error);
    double heading = 0.0;
    bool have = true;
    if (s.nav_group_heading)
      heading = s.nav_heading;
    else if (s.nav_group_ground)
      heading = s.nav_course_ground;
    else if (s.nav_group_water)
      heading = s.nav_course_water;
    else
      have = false;
    if (status == QZ_SUCCESS && have) status = qz_hedint_add(verbose, sonarcore_ptr, t, heading * qz::xse::kRtd, error);
  } else if (status == QZ_SUCCESS && s.kind == QZ_DATA_DATA && !s.mul_group_qzsuitenav) {
    const double t = qz::xse::time_d(s.mul_sec, s.mul_usec);
    double heading = 0.0, lon = 0.0, lat = 0.0, speed = 0.0;
    qz_hedint_interp(verbose, sonarcore_ptr, t, &heading, error);
    double raw = 0.0;
    if (s.nav_group_speed)
      raw = s.nav_speed * 3.6;
    else if (s.nav_group_ground)
      raw = s.nav_speed_ground * 3.6;
    else if (s.nav_group_water)
      raw = s.nav_speed_water * 3.6;
    qz_navint_interp(verbose, sonarcore_ptr, t, heading, raw, &lon, &lat, &speed, error);
    s.mul_lon = lon * qz::xse::kDtr;
    s.mul_lat = lat * qz::xse::kDtr;
    s.mul_heading = heading * qz::xse::kDtr;
    s.mul_speed = speed / 3.6;
    s.mul_group_qzsuitenav = 1;
  }
  return qz::trace::finish(verbose, "qzr_rt_l3xseraw", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  auto *buf = static_cast<char *>(d.work_area);
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int length = 0;
  switch (s.kind) {
    case QZ_DATA_DATA: {
      // Both frames are measured first, so a record is refused before any
      // of it reaches the file.
      if ((s.mul_frame && qz::xse::multibeam_length(s) > kMaxFrameLength) ||
          (s.sid_frame && qz::xse::sidescan_length(s) > kMaxFrameLength)) {
        *error = QZ_ERROR_BAD_PARAMETER;
        status = QZ_FAILURE;
        break;
      }
      if (s.mul_frame && qzr_l3xseraw_wr_multibeam(verbose, &length, buf, store_ptr, error) == QZ_SUCCESS)
        status = write_frame(d, buf, length, error);
      if (s.sid_frame && qzr_l3xseraw_wr_sidescan(verbose, &length, buf, store_ptr, error) == QZ_SUCCESS) {
        int error2 = QZ_ERROR_NONE;
        if (write_frame(d, buf, length, &error2) != QZ_SUCCESS) {
          status = QZ_FAILURE;
          *error = error2;
        }
      }
      break;
    }
    case QZ_DATA_RAW_LINE:
      if (s.raw_frame_size > kMaxFrameLength) {
        *error = QZ_ERROR_BAD_PARAMETER;
        status = QZ_FAILURE;
      } else if (s.raw_frame_size > 0) {
        status = write_frame(d, s.raw_frame, s.raw_frame_size, error);
      }
      break;
    case QZ_DATA_COMMENT:
    case QZ_DATA_VELOCITY_PROFILE:
    case QZ_DATA_PARAMETER:
    case QZ_DATA_NAV:
    case QZ_DATA_RUN_PARAMETER: {
      using Writer = int (*)(int, int *, char *, void *, int *);
      const Writer writer = s.kind == QZ_DATA_COMMENT            ? qzr_l3xseraw_wr_comment
                            : s.kind == QZ_DATA_VELOCITY_PROFILE ? qzr_l3xseraw_wr_svp
                            : s.kind == QZ_DATA_PARAMETER        ? qzr_l3xseraw_wr_ship
                            : s.kind == QZ_DATA_NAV              ? qzr_l3xseraw_wr_nav
                                                                 : qzr_l3xseraw_wr_seabeam;
      status = writer(verbose, &length, buf, store_ptr, error);
      if (status == QZ_SUCCESS) status = write_frame(d, buf, length, error);
      break;
    }
    default:
      *error = QZ_ERROR_BAD_WRITE_KIND;
      status = QZ_FAILURE;
      break;
  }
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_data", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_l3xseraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_l3xseraw");
  const int status = qzr_l3xseraw_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  return qz::trace::finish(verbose, "qzr_wt_l3xseraw", status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
