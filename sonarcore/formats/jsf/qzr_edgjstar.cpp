// Formats 132 and 133: the JSF reader and writer. The reader finds messages
// by their start bytes, assembles sidescan pings from a port and a starboard
// trace, completes traces from the descriptor's interpolation lists and feeds
// those lists from NMEA sentences; the writer encodes the record the store's
// kind selects. Byte layouts are in jsf_codec.cpp.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonarcore/formats/jsf/jsf_codec.hpp"
#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"

namespace {

namespace jsf = qz::jsf;
using qz::trunc_to;

// Driver state in the descriptor's saved block: whether the port and the
// starboard channel hold a trace still waiting for its partner.
constexpr int kPendingPort = 0;
constexpr int kPendingStarboard = 1;

constexpr std::size_t kNmeaFieldsMax = 25;

// What one message gave; failed: a record that fails, its error set.
enum class Outcome { record, more, end, failed };

struct Source {
  FILE *fp;
  // Bytes taken since the current message's header began: where the message
  // started is asked of the stream only when it is reported, not with a
  // seek call per message.
  mutable long consumed = 0;
  bool read(void *out, std::size_t n) const {
    if (n == 0) return true;
    const std::size_t got = std::fread(out, 1, n, fp);
    consumed += static_cast<long>(got);
    return got == n;
  }
  // Passes over n bytes, in blocks through the work buffer.
  bool skip(std::size_t n, unsigned char *work) const {
    while (n > 0) {
      const std::size_t step = n < jsf::kWorkBufferSize ? n : jsf::kWorkBufferSize;
      if (!read(work, step)) return false;
      n -= step;
    }
    return true;
  }
};

bool find_header(const Source &in, std::array<unsigned char, jsf::kHeaderSize> &window) {
  if (!in.read(window.data(), window.size())) return false;
  const auto r = qz::frame_scan(
      window,
      [&in](unsigned char &b) {
        const int c = std::fgetc(in.fp);
        if (c == EOF) return false;
        b = static_cast<unsigned char>(c);
        return true;
      },
      [](const auto &w) { return jsf::is_header_start(w.data()); });
  in.consumed = static_cast<long>(window.size());
  return r.found;
}

int sidescan_kind(int format, uint8_t subsystem) {
  const bool low = subsystem == jsf::kSidescanLow;
  if (!low && subsystem != jsf::kSidescanHigh) return 0;  // a subsystem of no known frequency decodes to nothing
  const bool low_is_survey = format != QZF_EDGJSTR2;
  return low == low_is_survey ? QZ_DATA_DATA : QZ_DATA_SIDESCAN2;
}

// Heading in hundredths of a degree, brought into -180..180 first so that
// it fits the 16-bit field.
int16_t heading_field(double degrees) {
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees < -180.0) degrees += 360.0;
  return trunc_to<int16_t>(100.0 * degrees);
}

// Fills the zero fields of a trace from the interpolation lists.
void complete_trace(int verbose, qz_io_descriptor &d, qzsys_jstar_channel &c, double time_d) {
  int error = QZ_ERROR_NONE;
  double heading = c.heading / 100.0;
  if (d.nheading > 0 && c.heading == 0) {
    qz_hedint_interp(verbose, &d, time_d, &heading, &error);
    c.heading = heading_field(heading);
  }
  if (d.nfix > 0 && (c.coordX == 0 || c.coordY == 0 || c.coordUnits == 2)) {
    double lon = 0.0, lat = 0.0, speed = 0.0;
    qz_navint_interp(verbose, &d, time_d, heading, 0.0, &lon, &lat, &speed, &error);
    c.coordX = trunc_to<int32_t>(600000.0 * lon);
    c.coordY = trunc_to<int32_t>(600000.0 * lat);
  }
  if (d.nattitude > 0 && (c.roll == 0 || c.pitch == 0)) {
    double heave = 0.0, roll = 0.0, pitch = 0.0;
    qz_attint_interp(verbose, &d, time_d, &heave, &roll, &pitch, &error);
    c.roll = trunc_to<int16_t>(roll * 32768.0 / 180.0);
    c.pitch = trunc_to<int16_t>(pitch * 32768.0 / 180.0);
  }
  if (d.naltitude > 0 && c.sonarAltitude == 0) {
    double altitude = 0.0;
    qz_altint_interp(verbose, &d, time_d, &altitude, &error);
    c.sonarAltitude = trunc_to<int32_t>(1000.0 * altitude);
  }
  if (d.nsonardepth > 0 && c.sonarDepth == 0) {
    double depth = 0.0;
    qz_depint_interp(verbose, &d, time_d, &depth, &error);
    c.sonarDepth = trunc_to<int32_t>(1000.0 * depth);
  }
}

// Sonar data, message 80 or 82: one trace into its channel.
Outcome read_trace(int verbose, qz_io_descriptor &d, const Source &in, const qzsys_jstar_header &h, qzsys_jstar &s,
                   int *error) {
  const bool subbottom = h.subsystem == jsf::kSubbottom;
  const bool port = h.channel == jsf::kPortChannel;
  qzsys_jstar_channel &c = subbottom ? s.subbottom : port ? s.sidescan_port : s.sidescan_starboard;
  if (!subbottom) d.save_int[port ? kPendingPort : kPendingStarboard] = 0;
  c.header = h;
  unsigned char trace_header[jsf::kTraceHeaderSize];
  if (h.type == jsf::kOldSidescan) {
    if (!in.read(trace_header, jsf::kOldTraceHeaderSize)) return Outcome::end;
    jsf::decode_old_trace_header(trace_header, c);
  } else {
    if (!in.read(trace_header, jsf::kTraceHeaderSize)) return Outcome::end;
    jsf::decode_trace_header(trace_header, c);
  }
  // The samples and the data format size the body; `size` does not.
  const std::size_t bytes = jsf::sample_bytes(c);
  // Memory running out is no end of the file.
  if (!qz::jstar::grow_trace(verbose, c, bytes, error)) {
    std::fprintf(stderr, "TRACE ALLOCATION FAILED %s Line:%d Size:%d\n", __FILE__, __LINE__, static_cast<int>(bytes));
    return Outcome::failed;
  }
  if (!in.read(c.trace_data, bytes)) return Outcome::end;

  int time_i[7];
  double time_d = 0.0;
  qz::jstar::ping_time(verbose, c, time_i, &time_d);
  complete_trace(verbose, d, c, time_d);

  if (subbottom) {
    s.kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
    return Outcome::record;
  }
  // A ping is whole when both channels hold a waiting trace of the same ping
  // and subsystem; a trace waits across calls, so records read between the
  // two traces do not lose the ping.
  const int other = port ? kPendingStarboard : kPendingPort;
  const qzsys_jstar_channel &partner = port ? s.sidescan_starboard : s.sidescan_port;
  if (d.save_int[other] != 0 && partner.pingNum == c.pingNum && partner.header.subsystem == c.header.subsystem) {
    d.save_int[kPendingPort] = 0;
    d.save_int[kPendingStarboard] = 0;
    s.kind = sidescan_kind(d.format, c.header.subsystem);
    return Outcome::record;
  }
  d.save_int[port ? kPendingPort : kPendingStarboard] = 1;
  return Outcome::more;
}

// One decimal field of an NMEA sentence; false when it is empty or not a number.
bool nmea_number(const char *field, double *value) {
  if (field == nullptr || *field == '\0') return false;
  char *end = nullptr;
  *value = std::strtod(field, &end);
  return end != field;
}

// ddmm.mmmm to degrees.
double degrees_minutes(double v) {
  const double degrees = std::floor(v / 100.0);
  return degrees + (v - 100.0 * degrees) / 60.0;
}

// Feeds the interpolation lists from an RMC, DBT or DPT sentence and sets the
// record kind. Fields are split at every separator and empty fields kept, so
// each value is taken from its own position; an empty field feeds nothing.
// False (error 1) when a list cannot keep a value: later pings would be
// placed without it.
bool interpret_nmea(int verbose, qz_io_descriptor &d, qzsys_jstar &s, int *error) {
  char text[QZSYS_JSTAR_TEXT_LENGTH];
  std::memcpy(text, s.nmea_record.nmea, sizeof(text));
  text[sizeof(text) - 1] = '\0';
  const char *fields[kNmeaFieldsMax] = {};
  std::size_t n = 0;
  fields[n++] = text;
  for (char *p = text; *p != '\0' && n < kNmeaFieldsMax; ++p) {
    if (*p == ',' || *p == '*') {
      *p = '\0';
      fields[n++] = p + 1;
    }
  }
  const auto field = [&](std::size_t i) -> const char * { return i < n ? fields[i] : nullptr; };
  const double time_d = s.nmea_record.seconds + s.nmea_record.milliseconds / 1000.0;
  s.kind = 0;  // a sentence the store does not interpret decodes to nothing
  if (std::strlen(fields[0]) < 6) return true;
  const char *name = fields[0] + 3;
  if (std::strncmp(name, "RMC", 3) == 0) {
    s.kind = QZ_DATA_NMEA_RMC;
    double lat = 0.0, lon = 0.0, heading = 0.0;
    if (nmea_number(field(3), &lat) && nmea_number(field(5), &lon)) {
      lat = degrees_minutes(lat);
      lon = degrees_minutes(lon);
      if (field(4) != nullptr && field(4)[0] == 'S') lat = -lat;
      if (field(6) != nullptr && field(6)[0] == 'W') lon = -lon;
      if (qz_navint_add(verbose, &d, time_d, lon, lat, error) != QZ_SUCCESS) return false;
    }
    if (nmea_number(field(8), &heading)) return qz_hedint_add(verbose, &d, time_d, heading, error) == QZ_SUCCESS;
  } else if (std::strncmp(name, "DBT", 3) == 0) {
    s.kind = QZ_DATA_NMEA_DBT;
    double altitude = 0.0;
    if (nmea_number(field(3), &altitude)) return qz_altint_add(verbose, &d, time_d, altitude, error) == QZ_SUCCESS;
  } else if (std::strncmp(name, "DPT", 3) == 0) {
    s.kind = QZ_DATA_NMEA_DPT;
    double depth = 0.0, offset = 0.0;
    if (nmea_number(field(1), &depth)) {
      if (!nmea_number(field(2), &offset)) offset = 0.0;
      return qz_depint_add(verbose, &d, time_d, depth + offset, error) == QZ_SUCCESS;
    }
  }
  return true;
}

// Reads the next message; `error` is set only for an unintelligible one or
// one that failed.
Outcome read_message(int verbose, qz_io_descriptor &d, const Source &in, qzsys_jstar &s, unsigned char *work,
                     int *error) {
  std::array<unsigned char, jsf::kHeaderSize> window;
  if (!find_header(in, window)) return Outcome::end;
  const qz::FrameWatch watch(
      "qzr_rt_edgjstar", "record", [&] { return std::ftell(in.fp) - in.consumed; },
      [&] { return std::feof(in.fp) != 0; });
  qzsys_jstar_header h;
  jsf::decode_header(window.data(), h);
  s.subsystem = h.subsystem;
  if (h.type == jsf::kSonarData || h.type == jsf::kOldSidescan) return read_trace(verbose, d, in, h, s, error);

  const std::size_t size = h.size;
  const bool known = h.type == jsf::kComment || h.type == jsf::kNmea || h.type == jsf::kPitchRoll ||
                     h.type == jsf::kPressure || h.type == jsf::kDvl || h.type == jsf::kSystemInfo ||
                     h.type == jsf::kFileTimestamp;
  const bool fits = jsf::is_bounded_type(h.type) ? size < jsf::kBoundedBodyLimit : size <= jsf::kWorkBufferSize;
  if (!known || !fits) {
    if (!in.skip(size, work)) return Outcome::end;
    s.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return Outcome::record;
  }
  if (!in.read(work, size)) return Outcome::end;

  bool decoded = false;
  switch (h.type) {
    case jsf::kComment:
      s.comment_record.header = h;
      decoded = jsf::decode_comment(work, size, s.comment_record);
      s.kind = QZ_DATA_COMMENT;
      break;
    case jsf::kSystemInfo:
      decoded = jsf::decode_system_info(work, size, s.sysinfo_record);
      if (decoded) s.sysinfo_record.header = h;
      s.kind = QZ_DATA_HEADER;
      break;
    case jsf::kFileTimestamp:
      decoded = jsf::decode_timestamp(work, size, s.timestamp_record);
      if (decoded) s.timestamp_record.header = h;
      s.kind = QZ_DATA_TIMESTAMP;
      break;
    case jsf::kNmea:
      decoded = jsf::decode_nmea(work, size, s.nmea_record);
      if (decoded) {
        s.nmea_record.header = h;
        if (!interpret_nmea(verbose, d, s, error)) return Outcome::failed;
      }
      break;
    case jsf::kPitchRoll:
      decoded = jsf::decode_pitch_roll(work, size, s.rollpitch_record);
      if (decoded) s.rollpitch_record.header = h;
      s.kind = QZ_DATA_ATTITUDE;
      break;
    case jsf::kPressure:
      decoded = jsf::decode_pressure(work, size, s.pressure_record);
      if (decoded) s.pressure_record.header = h;
      s.kind = QZ_DATA_CTD;
      break;
    case jsf::kDvl:
      decoded = jsf::decode_dvl(work, size, s.dvl_record);
      if (decoded) s.dvl_record.header = h;
      s.kind = QZ_DATA_DVL;
      break;
    default:
      break;
  }
  if (!decoded) {
    // The body was read whole, so reading goes on with the next message.
    s.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
  }
  return Outcome::record;
}

// ---- Writing -----------------------------------------------------------------

struct Sink {
  FILE *fp;
  int *error;
  int status = QZ_SUCCESS;
  void write(const void *p, std::size_t n) {
    if (n > 0 && std::fwrite(p, 1, n, fp) != n) {
      *error = QZ_ERROR_WRITE_FAIL;
      status = QZ_FAILURE;
    }
  }
};

// Start marker and type of a record's message. A record made by the insert
// functions in a fresh store has a cleared header, which no reader would find.
void frame(qzsys_jstar_header &h, uint16_t type) {
  h.start_marker = jsf::kStartMarker;
  h.type = type;
}

void write_trace(Sink &out, qzsys_jstar_channel &c) {
  frame(c.header, jsf::kSonarData);
  std::size_t n = jsf::sample_bytes(c);
  if (c.trace_data == nullptr || c.trace_size < n) {
    // Never write past the buffer: a channel without its samples is written empty.
    c.samples = 0;
    n = 0;
  }
  c.header.size = static_cast<uint32_t>(jsf::kTraceHeaderSize + n);
  unsigned char head[jsf::kHeaderSize + jsf::kTraceHeaderSize];
  jsf::encode_header(c.header, head);
  jsf::encode_trace_header(c, head + jsf::kHeaderSize);
  out.write(head, sizeof(head));
  out.write(c.trace_data, n);
}

// A fixed-layout body: the encoded fields, then zeros up to the stored size.
template <typename R, typename Encode>
void write_fixed(Sink &out, R &r, std::size_t length, Encode encode) {
  unsigned char body[jsf::kBoundedBodyLimit] = {};
  std::size_t size = r.header.size;
  if (size < length) size = length;
  if (size >= jsf::kBoundedBodyLimit) size = jsf::kBoundedBodyLimit - 1;
  r.header.size = static_cast<uint32_t>(size);
  unsigned char head[jsf::kHeaderSize];
  jsf::encode_header(r.header, head);
  encode(r, body);
  out.write(head, sizeof(head));
  out.write(body, size);
}

void write_record(qzsys_jstar &s, Sink &out) {
  unsigned char head[jsf::kHeaderSize + jsf::kSystemInfoFixed];
  switch (s.kind) {
    case QZ_DATA_COMMENT: {
      auto &r = s.comment_record;
      const std::size_t length = strnlen(r.comment, jsf::kBoundedBodyLimit - 2);
      r.header = qzsys_jstar_header{.start_marker = jsf::kStartMarker,
                                    .version = jsf::kWriterVersion,
                                    .session = 0,
                                    .type = jsf::kComment,
                                    .command = r.header.command,
                                    .subsystem = 0,
                                    .channel = 0,
                                    .sequence = 0,
                                    .reserved = 0,
                                    .size = static_cast<uint32_t>(length + 1)};
      jsf::encode_header(r.header, head);
      out.write(head, jsf::kHeaderSize);
      out.write(r.comment, length);
      out.write("", 1);
      break;
    }
    case QZ_DATA_SUBBOTTOM_SUBBOTTOM:
      write_trace(out, s.subbottom);
      break;
    case QZ_DATA_DATA:
    case QZ_DATA_SIDESCAN2:
      // Channel 0 is port to a reader; a starboard trace must not say 0.
      if (s.sidescan_starboard.header.channel == jsf::kPortChannel) s.sidescan_starboard.header.channel = 1;
      write_trace(out, s.sidescan_port);
      write_trace(out, s.sidescan_starboard);
      break;
    case QZ_DATA_HEADER: {
      auto &r = s.sysinfo_record;
      frame(r.header, jsf::kSystemInfo);
      if (r.sysinfosize < 0) r.sysinfosize = 0;
      if (r.sysinfosize > QZSYS_JSTAR_SYSINFO_LENGTH - 1) r.sysinfosize = QZSYS_JSTAR_SYSINFO_LENGTH - 1;
      // The size always matches the body written.
      r.header.size = static_cast<uint32_t>(jsf::kSystemInfoFixed + r.sysinfosize);
      jsf::encode_header(r.header, head);
      jsf::encode_system_info_fixed(r, head + jsf::kHeaderSize);
      out.write(head, sizeof(head));
      out.write(r.sysinfo, static_cast<std::size_t>(r.sysinfosize));
      break;
    }
    case QZ_DATA_ATTITUDE:
      frame(s.rollpitch_record.header, jsf::kPitchRoll);
      write_fixed(out, s.rollpitch_record, jsf::kPitchRollSize, jsf::encode_pitch_roll);
      break;
    case QZ_DATA_CTD:
      frame(s.pressure_record.header, jsf::kPressure);
      write_fixed(out, s.pressure_record, jsf::kPressureSize, jsf::encode_pressure);
      break;
    case QZ_DATA_DVL:
      frame(s.dvl_record.header, jsf::kDvl);
      write_fixed(out, s.dvl_record, jsf::kDvlSize, jsf::encode_dvl);
      break;
    case QZ_DATA_NMEA_RMC:
    case QZ_DATA_NMEA_DBT:
    case QZ_DATA_NMEA_DPT: {
      auto &r = s.nmea_record;
      frame(r.header, jsf::kNmea);
      std::size_t text = r.header.size >= jsf::kNmeaFixed ? r.header.size - jsf::kNmeaFixed : 0;
      if (text > sizeof(r.nmea)) text = strnlen(r.nmea, sizeof(r.nmea));
      r.header.size = static_cast<uint32_t>(jsf::kNmeaFixed + text);
      jsf::encode_header(r.header, head);
      jsf::encode_nmea_fixed(r, head + jsf::kHeaderSize);
      out.write(head, jsf::kHeaderSize + jsf::kNmeaFixed);
      out.write(r.nmea, text);
      break;
    }
    default:  // file timestamps and anything else: nothing to write
      break;
  }
}

}  // namespace

extern "C" {

int qzr_alm_edgjstar(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_edgjstar";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = 0;
  d.work_area = nullptr;
  const int status = qzsys_jstar_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_edgjstar(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_edgjstar";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_jstar_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_edgjstar(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_edgjstar";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  const Source in{d.qzfp};
  unsigned char work[jsf::kWorkBufferSize];
  int status = QZ_SUCCESS;
  for (;;) {
    const Outcome o = read_message(verbose, d, in, s, work, error);
    if (o == Outcome::record) break;
    if (o == Outcome::failed) {
      status = QZ_FAILURE;
      break;
    }
    if (o == Outcome::end) {
      s.kind = 0;
      *error = QZ_ERROR_READ_EOF;
      status = QZ_FAILURE;
      break;
    }
  }
  d.new_kind = s.kind;
  d.new_error = *error;
  if (verbose >= 5 && status == QZ_SUCCESS) jsf::print_record(s, stderr);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_edgjstar(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_edgjstar";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Sink out{d.qzfp, error};
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  if (verbose >= 5) jsf::print_record(s, stderr);
  write_record(s, out);
  return qz::trace::finish(verbose, kName, out.status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
