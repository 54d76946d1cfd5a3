// Format 88 reading road: the driver's allocation, the frame test, ping
// numbers, and the loop that finds each record, hands it to its reader and
// gathers the records of one ping into one survey record.
#include <cstdio>
#include <cstring>

#include "bedmatch/r7kr.h"
#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/formats/reson7k/qzr_reson7kr_records.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_name_util.h"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

// Both ends of each range are included, so 1016 passes and 1017 does not. Passing means only that
// the frame is taken as a record: a type without a row in the record table is still read, and
// counted in nrec_other.
bool accepted_type(uint32_t t) {
  return (t >= 1000 && t <= 1016) || t == 1022 || t == 3000 || t == 3001 || t == 3100 || t == 3199 ||
         (t >= 7000 && t <= 7012) || t == 7017 || t == 7018 || (t >= 7021 && t <= 7023) || (t >= 7026 && t <= 7028) ||
         t == 7030 || t == 7051 || t == 7052 || t == 7058 || t == 7200 || (t >= 7300 && t <= 7302) || t == 7400 ||
         (t >= 7500 && t <= 7504) || t == 7600 || t == 7601 || (t >= 7610 && t <= 7612) || t == 7777 || t == 8100;
}

// Judges by type alone. A 3000 record of an unknown device therefore passes here and is dropped
// later, when record_entry finds no entry for it.
bool accepts(const qz::r7k::FrameId &id) {
  return accepted_type(id.type);
}

constexpr qz::r7k::ScanPolicy kPolicy{
    .format_label = "QZF_RESON7KR", .record_label = "RESON7KR", .function = "qzr_reson7kr_rd_data", .accepts = accepts};

// Fetch the pointer anew after a read instead of keeping it, because grow_buffers may move the
// buffer.
unsigned char *buffer_of(qz_io_descriptor *d) {
  return static_cast<unsigned char *>(saved_ptr(d, kBuffer));
}
unsigned char *saved_buffer_of(qz_io_descriptor *d) {
  return static_cast<unsigned char *>(saved_ptr(d, kSavedBuffer));
}

// Grows both record buffers to n bytes; they never shrink.
unsigned char *grow_buffers(void *context, std::size_t n, int *error) {
  // The context is the descriptor, handed through read_frame as a plain pointer. Both buffers get
  // the same size because a pending record is copied whole from one to the other.
  auto *d = static_cast<qz_io_descriptor *>(context);
  if (QZ_REALLOCD(0, n, &saved_ptr(d, kBuffer), error) != QZ_SUCCESS ||
      QZ_REALLOCD(0, n, &saved_ptr(d, kSavedBuffer), error) != QZ_SUCCESS) {
    // Zero makes the next qzr_reson7kr_rd_data call allocate again, starting from kInitialBuffer.
    saved(d, kBufferAlloc) = 0;
    return nullptr;
  }
  saved(d, kBufferAlloc) = static_cast<int>(n);
  return buffer_of(d);
}

// These eighteen types are the ones in kPingWriteOrder, and their table rows are the ones with a
// read flag. A new ping type has to be added in all three places, and in
// qzr_reson7kr_chk_pingnumber if it carries a ping number.
bool is_ping_type(uint32_t t) {
  switch (t) {
    case 3199:
    case 7000:
    case 7002:
    case 7004:
    case 7006:
    case 7007:
    case 7008:
    case 7009:
    case 7010:
    case 7011:
    case 7012:
    case 7017:
    case 7018:
    case 7026:
    case 7027:
    case 7028:
    case 7058:
    case 7503:
      return true;
    default:
      return false;
  }
}

void clear_read_flags(qzsys_reson7k &s) {
  // Only the flags are cleared. Data of an earlier ping stay in the store, so a part belongs to
  // the current ping only when its flag is set.
  for (int qzsys_reson7k::*flag : kReadFlags) s.*flag = 0;
}

// Asks for fifteen of the eighteen flags; read_tvg, read_calibratedsnippet and
// read_processedsidescan are not needed. A ping that lacks one of the fifteen is returned when
// another ping begins or when a read fails.
bool ping_complete(const qzsys_reson7k &s) {
  return s.read_volatilesettings && s.read_matchfilter && s.read_beamgeometry && s.read_remotecontrolsettings &&
         s.read_bathymetry && s.read_backscatter && s.read_beam && s.read_verticaldepth && s.read_image &&
         s.read_v2pingmotion && s.read_v2detectionsetup && s.read_v2beamformed && s.read_v2detection &&
         s.read_v2rawdetection && s.read_v2snippet;
}

// Time of a ping returned because the next one began: from the first of
// bathymetry, detection and raw detection that it holds.
void set_ping_time(qzsys_reson7k &s) {
  // The raw detection header is taken without testing its flag, so callers must first make sure
  // that one of the three flags is set.
  const qzsys_reson7k_header *h = s.read_bathymetry    ? &s.bathymetry.header
                                  : s.read_v2detection ? &s.v2detection.header
                                                       : &s.v2rawdetection.header;
  set_time_from_header(*h, s.time_i, &s.time_d);
}

// The positions of the record returned: it began where the last one ended;
// it ends at the stream position, less a record saved for the next call.
void set_record_end(int verbose, qz_io_descriptor *d) {
  // With a pending record, kRecordSize is the size of that record. If the stream stands at 5000
  // and 1200 bytes are held back, the returned record ends at 3800, and the next one begins there.
  const long long saved_back = saved(d, kPendingRecord) == 1 ? saved(d, kRecordSize) : 0;
  if (d->qzfp != nullptr) {
    d->save_value[kRecordEnd].i = static_cast<uint32_t>(d->file_bytes_read) - saved_back;
  } else if (d->input_source != nullptr) {
    d->save_value[kRecordEnd].i = r7kr_reader_tell(static_cast<r7kr_reader *>(d->input_source)) - saved_back;
  } else {
    std::fprintf(stderr, "ERROR - both file and socket input pointers are NULL\n");
  }
}

// Failed lets the caller return the ping gathered so far; Unintelligible is reported at once and
// leaves the gathering as it is.
enum class Obtained { Record, Failed, Unintelligible };

// Step 1 of the road: one whole record in the buffer.
Obtained obtain_record(int verbose, qz_io_descriptor *d, qzsys_reson7k &store, int *error) {
  int type = 0, device = 0, size = 0;
  unsigned short enumerator = 0;
  // A record held back when the last ping was returned comes first, before anything new is read
  // from the stream.
  if (saved(d, kPendingRecord) == 1) {
    saved(d, kPendingRecord) = 0;
    // The result is not tested: the record passed the frame test before it was saved.
    qzr_reson7kr_chk_header(verbose, d, saved_buffer_of(d), &type, &device, &enumerator, &size);
    saved(d, kRecordType) = type;
    saved(d, kRecordDevice) = device;
    saved(d, kRecordEnumerator) = enumerator;
    saved(d, kRecordSize) = size;
    // The readers and the ping number check work on the main buffer, so the saved record has to be
    // back there.
    std::memcpy(buffer_of(d), saved_buffer_of(d), static_cast<std::size_t>(size));
    store.type = type;
    *error = QZ_ERROR_NONE;
    return Obtained::Record;
  }

  if (d->qzfp == nullptr && d->input_source != nullptr) {
    // A caller's source delivers one whole record per request.
    std::size_t got = static_cast<std::size_t>(saved(d, kBufferAlloc));
    // got goes in as the room in the buffer and is then used as the number of bytes delivered.
    if (qz_fileio_get(verbose, d, reinterpret_cast<char *>(buffer_of(d)), &got, error) != QZ_SUCCESS)
      return Obtained::Failed;
    // The header is looked at only when all its bytes have arrived; otherwise type and size stay 0
    // and the record is refused below.
    const int accepted = got >= qz::r7k::kHeaderBytes
                             ? qzr_reson7kr_chk_header(verbose, d, buffer_of(d), &type, &device, &enumerator, &size)
                             : 0;
    saved(d, kRecordType) = type;
    saved(d, kRecordDevice) = device;
    saved(d, kRecordEnumerator) = enumerator;
    saved(d, kRecordSize) = size;
    store.type = type;
    // Compared as unsigned, so that a size field too large for an int, which shows up as negative,
    // counts as huge and fails the test against got. A size of -1 becomes 4294967295.
    const auto frame = static_cast<uint32_t>(size);
    if (accepted != 1 || frame < qz::r7k::kMinFrameBytes || frame > got) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return Obtained::Unintelligible;
    }
    *error = QZ_ERROR_NONE;
    return Obtained::Record;
  }

  qz::r7k::FrameId id;
  long long skipped = 0;
  // The buffer may be too small for the frame found, so grow_buffers goes along, with the
  // descriptor as its context.
  const auto result = qz::r7k::read_frame(
      verbose, d, kPolicy, qz::r7k::ScanState{saved(d, kLastRecordType), saved(d, kSkipReports)}, buffer_of(d),
      static_cast<std::size_t>(saved(d, kBufferAlloc)), grow_buffers, d, &id, &skipped, error);
  saved(d, kRecordType) = static_cast<int>(id.type);
  saved(d, kRecordDevice) = static_cast<int>(id.device);
  saved(d, kRecordEnumerator) = id.enumerator;
  // Only a whole record leaves a size behind; after a failure it is 0.
  saved(d, kRecordSize) = result == qz::r7k::ReadResult::Record ? static_cast<int>(id.size) : 0;
  store.type = static_cast<int>(id.type);
  if (result != qz::r7k::ReadResult::Record) {
    // A failed read must not leave with QZ_ERROR_NONE, so end of file stands in when no error was
    // set.
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
    return Obtained::Failed;
  }
  return Obtained::Record;
}

// Returns the ping gathered so far (end of data, or a read that failed).
int return_gathered(qz_io_descriptor *d, qzsys_reson7k &store, int *error) {
  *error = QZ_ERROR_NONE;
  // The call succeeds although the read failed. With kAssemblingPing back at -1, a read that fails
  // again on the next call is reported as a failure: at end of data, ping 42 is returned first and
  // the error after it.
  saved(d, kPendingRecord) = 0;
  saved(d, kReturnedPing) = saved(d, kAssemblingPing);
  saved(d, kAssemblingPing) = -1;
  store.kind = QZ_DATA_DATA;
  // Timed like a ping that the next one ends; a ping of detections alone
  // has no ping time of its own to fall back on.
  if (store.read_bathymetry || store.read_v2detection || store.read_v2rawdetection) {
    set_ping_time(store);
  } else {
    // The time repair_ping_time noted before any change of its own.
    store.time_d = saved(d, kLastPingTime);
    qz_get_date(0, store.time_d, store.time_i);
  }
  return QZ_SUCCESS;
}

enum class Bookkeeping { Continue, ReturnPing };

// Step 3: ping numbers decide whether this record ends the ping gathered.
Bookkeeping ping_bookkeeping(qz_io_descriptor *d, qzsys_reson7k &store, uint32_t type) {
  // The status is ignored, because a type without a ping number yields 0. Beam geometry has none
  // and backscatter may hold 0, so both join the ping being gathered. If there is none, they get
  // -1 and start no ping.
  int record_ping = -1;
  qzr_reson7kr_chk_pingnumber(0, static_cast<int>(type), buffer_of(d), &record_ping);
  if ((type == R7KRECID_7kBeamGeometry || type == R7KRECID_7kBackscatterImageData) && record_ping <= 0)
    record_ping = saved(d, kAssemblingPing);
  saved(d, kRecordPing) = record_ping;
  store.current_ping_number = record_ping;
  int &assembling = saved(d, kAssemblingPing);
  if (assembling >= 0 && record_ping >= 0) {
    if (record_ping == assembling) return Bookkeeping::Continue;
    // Only a ping with bathymetry, detections or raw detections is returned here, which is also
    // what set_ping_time requires.
    if (store.read_bathymetry || store.read_v2detection || store.read_v2rawdetection) {
      store.kind = QZ_DATA_DATA;
      // Say ping 41 is being gathered and a record of 42 arrives. The record is put aside and 41
      // is returned. The next call takes the record back, finds kAssemblingPing at -1, and starts
      // 42 with cleared flags.
      saved(d, kPendingRecord) = 1;
      saved(d, kReturnedPing) = assembling;
      assembling = -1;
      std::memcpy(saved_buffer_of(d), buffer_of(d), static_cast<std::size_t>(saved(d, kRecordSize)));
      // The new record has not been decoded yet, so the headers in the store are still those of
      // the ping being returned.
      set_ping_time(store);
      return Bookkeeping::ReturnPing;
    }
    // Nothing worth returning was gathered: the new ping takes over.
    assembling = record_ping;
    saved(d, kPendingRecord) = 0;
    return Bookkeeping::Continue;
  }
  // First record of a new ping. Clearing the flags here keeps parts of the previous ping from
  // counting towards this one in ping_complete.
  if (assembling == -1 && record_ping >= 0) {
    saved(d, kReturnedPing) = -1;
    assembling = record_ping;
    clear_read_flags(store);
  }
  return Bookkeeping::Continue;
}

// A system event message names the software that wrote the file; versions
// before 5.3.2004 exchanged along- and across-track distances.
void version_check(qzsys_reson7k &store) {
  // -1 means undecided; once a message has settled the value, later ones are not looked at.
  if (store.bathymetry.swap_ltrack_xtrack != -1) return;
  const char *message = event_message(store);
  if (message == nullptr || message[0] == '\0') return;
  constexpr std::size_t kPrefix = sizeof("QZ-Suite Version ") - 1;
  if (std::strncmp(message, "QZ-Suite Version ", kPrefix) != 0 &&
      std::strncmp(message, "QZ-suite Version ", kPrefix) != 0)
    return;
  // The numbers read as %d would, but one past an int ends them, as an
  // unreadable one does: wrapped it would make another version.
  int numbers[3] = {0, 0, 0};
  int n = 0;
  const char *p = message + kPrefix;
  // Reads up to three numbers with a dot between them, and n counts those read. "5.3.1917" gives n
  // = 3 and lies before 5.3.2004, so the flag becomes 1; "5.3.2004" gives 0. Two numbers, as in
  // "5.4", give 0 whatever they are, and fewer leave the flag at -1.
  while (n < 3) {
    if (n > 0 && *p++ != '.') break;
    if (!qz::names::read_int(p, &numbers[n])) break;
    ++n;
  }
  const int major = numbers[0], minor = numbers[1], release = numbers[2];
  if (n == 3) {
    const bool before = major < 5 || (major == 5 && (minor < 3 || (minor == 3 && release < 2004)));
    store.bathymetry.swap_ltrack_xtrack = before ? 1 : 0;
  } else if (n == 2) {
    store.bathymetry.swap_ltrack_xtrack = 0;
  }
}

}  // namespace

namespace qz::reson7k {

namespace {

// Early files stamp pings late: re-time them from the FS-DW clock.
void repair_ping_time(qz_io_descriptor *d, qzsys_reson7k &store, qzsys_reson7k_header &header) {
  // Noted before the tests below, so it is kept even when the time is not repaired;
  // return_gathered falls back on it.
  saved(d, kLastPingTime) = store.time_d;
  const double fsdw_time = saved(d, kFsdwTime);
  const double interval = saved(d, kFsdwInterval);
  // Repair needs a header year before 2004, a clock time already seen, and an interval between 0
  // and 2 seconds.
  if (header._7ktime.year >= 2004 || fsdw_time <= 0.0 || !(interval > 0.0 && interval < 2.0)) return;
  double t = fsdw_time + interval;
  // The new time must lie more than 2 ms after the recorded one. With the clock at 100.0 and an
  // interval of 0.5, a ping at 100.3 moves to 100.5, but one at 100.6 moves to 101.0.
  if (t <= store.time_d + 0.002) t = fsdw_time + 2.0 * interval;
  store.time_d = t;
  qz_get_date(0, t, store.time_i);
  int time_j[5];
  // The header counts days within the year, so the calendar date is converted first. The seconds
  // get their fraction from microseconds: 12 and 250000 give 12.25.
  qz_get_jtime(0, store.time_i, time_j);
  header._7ktime.year = static_cast<uint16_t>(time_j[0]);
  header._7ktime.day = static_cast<uint16_t>(time_j[1]);
  header._7ktime.hours = static_cast<uint8_t>(store.time_i[3]);
  header._7ktime.minutes = static_cast<uint8_t>(store.time_i[4]);
  header._7ktime.seconds = static_cast<float>(store.time_i[5] + 0.000001 * store.time_i[6]);
}

}  // namespace

void apply_after_read(qz_io_descriptor *d, qzsys_reson7k &store, const RecordEntry &entry) {
  switch (entry.after) {
    case After::TimeRepair: {
      // The last arm takes the image header without a test, which fits the four table rows marked
      // TimeRepair. A fifth type would need its own arm, or the wrong header would be changed.
      qzsys_reson7k_header *h = entry.type == R7KRECID_7kBathymetricData        ? &store.bathymetry.header
                                : entry.type == R7KRECID_7kBackscatterImageData ? &store.backscatter.header
                                : entry.type == R7KRECID_7kBeamData             ? &store.beam.header
                                                                                : &store.image.header;
      repair_ping_time(d, store, *h);
      break;
    }
    case After::BeamWidths: {
      // The record holds radians, the descriptor degrees.
      constexpr double kDegrees = 57.29577951308232;
      const auto &g = store.beamgeometry;
      // The middle beam stands for the whole fan: 256 beams give index 128. The test below keeps a
      // bad beam count from reading past the arrays.
      const uint32_t mid = g.number_beams / 2;
      if (mid < QZSYS_RESON7K_MAX_BEAMS) {
        d->beamwidth_xtrack = g.beamwidth_acrosstrack[mid] * kDegrees;
        d->beamwidth_ltrack = g.beamwidth_alongtrack[mid] * kDegrees;
      }
      break;
    }
    case After::FsdwClock: {
      // The clock of the towed sonar, from channel 0's sidescan header or
      // the trace header.
      const auto clock = [](const auto &h) {
        // Minutes are counted from midnight, so 12:34 becomes 754. The last element is in
        // microseconds: 45296789 ms leaves 789, which becomes 789000. The unsigned cast keeps the
        // remainder from being negative.
        const int time_j[5] = {h.year, h.day, 60 * h.hour + h.minute, h.second,
                               static_cast<int>(static_cast<uint32_t>(h.millisecondsToday) % 1000) * 1000};
        int time_i[7];
        double t = 0.0;
        qz_get_itime(0, time_j, time_i);
        qz_get_time(0, time_i, &t);
        return t;
      };
      const double t = entry.type == R7KRECID_FSDWsubbottom ? clock(store.fsdwsb.segyheader)
                       : store.sidescan_band == 0           ? clock(store.fsdwsslo.ssheader[0])
                                                            : clock(store.fsdwsshi.ssheader[0]);
      double &fsdw_time = saved(d, kFsdwTime);
      // Several records can carry the same clock time, and a step of 2 ms or less leaves the
      // interval alone. Times 100.0, 100.0 and 100.5 give an interval of 0.5, not 0.
      if (fsdw_time > 0.0 && t - fsdw_time > 0.002) saved(d, kFsdwInterval) = t - fsdw_time;
      fsdw_time = t;
      break;
    }
    // The table row has no counter because the format decides which one applies: 0 counts as
    // navigation, any other value as environment.
    case After::Bluefin:
      (store.bluefin.data_format == 0 ? store.nrec_bluefinnav : store.nrec_bluefinenv)++;
      break;
    case After::None:
      break;
  }
}

}  // namespace qz::reson7k

extern "C" {

int qzr_alm_reson7kr(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = 0;
  int status = qzsys_reson7k_alloc(verbose, d, &d->own_store, error);
  if (status != QZ_SUCCESS) return status;
  saved(d, kPendingRecord) = 0;
  // -1 means that no ping is being gathered; 0 would count as a ping number.
  saved(d, kAssemblingPing) = -1;
  saved(d, kRecordType) = 0;
  saved(d, kLastRecordType) = 0;
  saved(d, kRecordSize) = 0;
  saved(d, kSkipReports) = 0;
  saved(d, kRecordDevice) = 0;
  saved(d, kRecordEnumerator) = 0;
  saved(d, kFileheaderCount) = 0;
  saved(d, kReturnedPing) = -1;
  saved(d, kPixelSize) = 0.0;
  saved(d, kSwathWidth) = 0.0;
  // Zero is what makes the first read allocate the buffers.
  saved(d, kBufferAlloc) = 0;
  // The record buffers come with the first read: a file opened for writing,
  // or only looked at, never needs them.
  saved_ptr(d, kBuffer) = nullptr;
  saved_ptr(d, kSavedBuffer) = nullptr;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_reson7kr(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = qzsys_reson7k_deall(verbose, d, &d->own_store, error);
  // A descriptor that was never read from has no buffers to release.
  if (saved_ptr(d, kBuffer) != nullptr) status = QZ_FREED(verbose, &saved_ptr(d, kBuffer), error);
  if (saved_ptr(d, kSavedBuffer) != nullptr) status = QZ_FREED(verbose, &saved_ptr(d, kSavedBuffer), error);
  saved(d, kBufferAlloc) = 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_chk_header(int verbose, void *sonarcore_ptr, const unsigned char *buffer, int *recordid, int *deviceid,
                            unsigned short *enumerator, int *size) {
  // The buffer must hold a whole header. The four outputs are set even when the test fails, and
  // the size is passed on unchecked, so a caller has to compare it with the bytes it holds.
  const qz::r7k::FrameId id = qz::r7k::peek(buffer);
  *recordid = static_cast<int>(id.type);
  *deviceid = static_cast<int>(id.device);
  *enumerator = id.enumerator;
  *size = static_cast<int>(id.size);
  return id.sync_pattern == R7K_DRF_SYNC_PATTERN && accepted_type(id.type) ? 1 : 0;
}

int qzr_reson7kr_chk_pingnumber(int verbose, int recordid, const unsigned char *buffer, int *ping_number) {
  // The 16-bit value at byte 2 counts from byte 4. If it is 60, the body starts at byte 64 and the
  // ping number stands at 72 for most types, at 68 for 7009 and at 64 for 7011.
  const std::size_t body = 4u + qz::get_le<uint16_t>(buffer + 2);
  std::size_t at;
  switch (recordid) {
    case 3199:
    case 7000:
    case 7002:
    case 7006:
    case 7007:
    case 7008:
    case 7010:
    case 7012:
    case 7017:
    case 7018:
    case 7026:
    case 7027:
    case 7028:
    case 7058:
    case 7503:
      at = body + 8;
      break;
    case 7009:
      at = body + 4;
      break;
    case 7011:
      at = body;
      break;
    default:
      *ping_number = 0;
      return QZ_FAILURE;
  }
  *ping_number = static_cast<int>(qz::get_le<uint32_t>(buffer + at));
  return QZ_SUCCESS;
}

int qzr_reson7kr_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &store = *static_cast<qzsys_reson7k *>(store_ptr);
  // The record returned begins where the last one ended.
  const int begin = static_cast<int>(d->save_value[kRecordEnd].i);
  *error = QZ_ERROR_NONE;
  if (saved(d, kBufferAlloc) == 0 && grow_buffers(d, kInitialBuffer, error) == nullptr) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  qz::size_read_stream(verbose, d, saved(d, kStreamSized));
  // Returns from the loop below go through here, failures included, so each call begins where the
  // one before it ended. begin was taken earlier because set_record_end overwrites kRecordEnd.
  const auto done = [&](int status) {
    d->file_record_pos = begin;
    set_record_end(verbose, d);
    return status;
  };

  for (;;) {
    const Obtained got = obtain_record(verbose, d, store, error);
    if (got == Obtained::Unintelligible) return done(QZ_FAILURE);
    if (got == Obtained::Failed) {
      if (saved(d, kAssemblingPing) >= 0) return done(return_gathered(d, store, error));
      return done(QZ_FAILURE);
    }
    const auto type = static_cast<uint32_t>(saved(d, kRecordType));

    // Has to come before the reader runs: decoding the new record would overwrite parts of the
    // ping about to be returned.
    if (is_ping_type(type) && ping_bookkeeping(d, store, type) == Bookkeeping::ReturnPing) return done(QZ_SUCCESS);

    const RecordEntry *entry = record_entry(type, static_cast<uint32_t>(saved(d, kRecordDevice)),
                                            static_cast<uint16_t>(saved(d, kRecordEnumerator)));
    // Counted before decoding, while nrec_fileheader counts only the headers that were decoded.
    if (type == R7KRECID_7kFileHeader) saved(d, kFileheaderCount)++;
    if (entry == nullptr || entry->read == nullptr) {
      // Accepted, but no reader: its bytes were read, and reading goes on.
      store.nrec_other++;
      continue;
    }
    const int status = entry->read(verbose, buffer_of(d), &store, error);
    if (status != QZ_SUCCESS) {
      // The rejected record may have overwritten one of this ping's parts:
      // that part is no longer held.
      if (entry->flag != nullptr) store.*(entry->flag) = 0;
      // The ping stays open after a rejected record, and the next call goes on gathering its other
      // parts.
      return done(status);
    }
    if (entry->counter != nullptr) store.*(entry->counter) += 1;
    if (entry->flag != nullptr) store.*(entry->flag) = 1;
    apply_after_read(d, store, *entry);

    if (is_ping_type(type) && ping_complete(store)) {
      saved(d, kReturnedPing) = saved(d, kAssemblingPing);
      saved(d, kAssemblingPing) = -1;
      return done(QZ_SUCCESS);
    }
    if (type == R7KRECID_7kSystemEventMessage) version_check(store);
    // A record without a flag is returned at once, even in the middle of a ping; the gathering
    // goes on with the next call. A ping record only sets its flag, and the loop reads on.
    if (entry->flag == nullptr) return done(QZ_SUCCESS);
  }
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
