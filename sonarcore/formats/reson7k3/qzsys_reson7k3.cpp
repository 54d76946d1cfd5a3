// Store of format 89: allocation, release, copy, the header printer and the
// per-type lookups shared by the reader and the writer.
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <tuple>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::reson7k3 {

// The record table is expanded into case labels, so a type is accepted exactly when it has an
// entry there. A number listed twice would not compile, because two labels would be equal.
bool accepted_type(uint32_t t) {
  switch (t) {
#define QZ_RESON7K3_CASE(id, name, flag) case id:
    QZ_RESON7K3_RECORDS(QZ_RESON7K3_CASE)
#undef QZ_RESON7K3_CASE
    return true;
    default:
      return false;
  }
}

namespace {
// Reads the flag column of the table: 1 marks a record with a has_ field in the store. Types
// outside the table give false.
bool has_flag(uint32_t t) {
  switch (t) {
#define QZ_RESON7K3_CASE(id, name, flag) \
  case id:                               \
    return flag == 1;
    QZ_RESON7K3_RECORDS(QZ_RESON7K3_CASE)
#undef QZ_RESON7K3_CASE
    default:
      return false;
  }
}
}  // namespace

// 7014 is named by itself, so it counts as a ping record whatever its flag column says; for other
// types the column decides.
bool is_ping_record(uint32_t t) {
  return t == 7014 || has_flag(t);
}

// 7503 is the exception: the writer sends it with a ping, but it does not count as numbered here.
bool is_ping_numbered(uint32_t t) {
  return t != 7503 && is_ping_record(t);
}

// Returns the address of the record's has_ field inside the store, so a caller can test it or set
// it, and null for a type without one. The flag column is pasted onto a helper macro's name: 0
// expands to nothing, so the type falls to default, and 1 gives a case label. Another value in
// that column would not compile.
int *ping_flag(qzsys_reson7k3 &s, uint32_t t) {
  switch (t) {
// The helpers can be defined below this line because a macro body is expanded where the table is
// used, not where it is defined.
#define QZ_RESON7K3_CASE(id, name, flag) QZ_RESON7K3_FLAGCASE_##flag(id, name)
#define QZ_RESON7K3_FLAGCASE_0(id, name)
#define QZ_RESON7K3_FLAGCASE_1(id, name) \
  case id:                               \
    return &s.has_##name;
    QZ_RESON7K3_RECORDS(QZ_RESON7K3_CASE)
#undef QZ_RESON7K3_CASE
    default:
      return nullptr;
  }
}

// Marks the records of a ping as absent. Their data, arrays and counters stay as they are, so
// arrays already grown can be used again.
void clear_ping_flags(qzsys_reson7k3 &s) {
#define QZ_RESON7K3_CLEAR(id, name, flag) QZ_RESON7K3_CLEAR_##flag(name)
#define QZ_RESON7K3_CLEAR_0(name)
#define QZ_RESON7K3_CLEAR_1(name) s.has_##name = 0;
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_CLEAR)
#undef QZ_RESON7K3_CLEAR
}

// Finds the member of a record kept as a header and undecoded bytes. Null does not mean that the
// type is unknown, as it may have a codec instead; write_member asks record_codec first for that
// reason.
qzsys_reson7k3_raw *raw_member(qzsys_reson7k3 &s, uint32_t t) {
  switch (t) {
#define QZ_RESON7K3_CASE(id, name, flag) \
  case id:                               \
    return &s.name;
    QZ_RESON7K3_RAW_RECORDS(QZ_RESON7K3_CASE)
#undef QZ_RESON7K3_CASE
    default:
      return nullptr;
  }
}

// Gives the read, write and header functions of a type that has a decoded struct. The codecs are
// static, so the pointer stays valid for the whole run and must not be freed.
const RecordCodec *record_codec(uint32_t t) {
  switch (t) {
// The braces give each case a scope of its own, so every one can declare a variable named codec.
// The lambda captures nothing and returns the address of the header inside the store it is given,
// so that address lasts as long as the store does.
#define QZ_RESON7K3_CODEC(id, name)                                                                         \
  case id: {                                                                                                \
    static constexpr RecordCodec codec{qzr_reson7k3_rd_##name, qzr_reson7k3_wr_##name,                      \
                                       [](const qzsys_reson7k3 &s) { return &s.name.header; }};             \
    return &codec;                                                                                          \
  }
    QZ_RESON7K3_PING_RECORDS(QZ_RESON7K3_CODEC)
    QZ_RESON7K3_OTHER_RECORDS(QZ_RESON7K3_CODEC)
    QZ_RESON7K3_CODEC(7041, CompressedBeamformedMagnitude)
#undef QZ_RESON7K3_CODEC
    default:
      return nullptr;
  }
}

// Every type in the table has an nrec_ counter, with or without a has_ flag. Null is the answer
// for a type outside the table, so callers have to test it before counting.
int *counter_of(qzsys_reson7k3 &s, uint32_t t) {
  switch (t) {
#define QZ_RESON7K3_CASE(id, name, flag) \
  case id:                               \
    return &s.nrec_##name;
    QZ_RESON7K3_RECORDS(QZ_RESON7K3_CASE)
#undef QZ_RESON7K3_CASE
    default:
      return nullptr;
  }
}

// Converts a record time into both forms the store keeps. time_d is computed from time_i and not
// from t, so the two agree and the order of the last two calls matters.
void set_time(const s7kTime &t, int time_i[7], double *time_d) {
  // A second out of range or not a number is invalid: the time becomes 0.
  int second = 60;
  int usec = 0;
  // Both comparisons are false for a NaN, so second keeps the invalid 60 set above. The test also
  // has to come before the cast, as converting a float that does not fit an int is undefined. A
  // value of 12.5 gives second 12 and usec 500000.
  if (t.Seconds >= 0.0f && t.Seconds < 60.0f) {
    second = static_cast<int>(t.Seconds);
    // The result is as fine as a float allows: from 32 seconds up, neighbouring values lie about 4
    // microseconds apart.
    usec = static_cast<int>((t.Seconds - static_cast<float>(second)) * 1000000.0f);
  }
  // Hours and minutes are joined into the minute of the day, so 13:05 becomes 785; Day is passed
  // on as the day of the year.
  const int time_j[5] = {t.Year, t.Day, 60 * t.Hours + t.Minutes, second, usec};
  qz_get_itime(0, time_j, time_i);
  qz_get_time(0, time_i, time_d);
}

// Common opening of the record printers. The call trace depends on verbose, but the header and the
// title are printed at any level, so the caller has to test verbose itself. The result is a string
// literal to put before the lines that follow; it must not be freed.
const char *print_open(int verbose, const char *function, const void *record, const qzsys_reson7k3_header &header) {
  // A local error keeps the header printer from changing the caller's value.
  int error = QZ_ERROR_NONE;
  const char *prefix = "dbg2  ";
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", function);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
    std::fprintf(stderr, "dbg2       record:     %p\n", record);
  }
  qzsys_reson7k3_print_header(verbose, &header, &error);
  std::fprintf(stderr, "%sStructure Contents:\n", prefix);
  return prefix;
}

// Counterpart of print_open. It prints fixed success values, so it belongs at the end of a printer
// that has met no failure.
void print_close(int verbose, const char *function) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", function);
  std::fprintf(stderr, "dbg2  Return values:\n");
  std::fprintf(stderr, "dbg2       error:      %d\n", QZ_ERROR_NONE);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:     %d\n", QZ_SUCCESS);
}

// For callers that need the time as one number and have no store to fill; an invalid second is
// treated as in set_time.
double time_of(const s7kTime &t) {
  int time_i[7] = {};
  double time_d = 0.0;
  set_time(t, time_i, &time_d);
  return time_d;
}

}  // namespace qz::reson7k3

namespace {

using namespace qz::reson7k3;

// Grows an owned byte array to n bytes; a failure leaves the room 0.
template <typename T>
bool grow_array(int verbose, T *&array, uint32_t &room, std::size_t n, int *error) {
  // The room never shrinks. With n 0 this succeeds without an allocation, so the array may still
  // be null after a true result.
  if (room >= n) return true;
  if (QZ_REALLOCD(verbose, n, &array, error) != QZ_SUCCESS) {
    room = 0;
    return false;
  }
  room = static_cast<uint32_t>(n);
  return true;
}

// The counts are cleared whether or not there is an array, so the member reads as empty
// afterwards.
void free_raw(int verbose, qzsys_reson7k3_raw &m, int *error, int *status) {
  m.nbytes = 0;
  m.nalloc = 0;
  if (m.bytes != nullptr) *status = QZ_FREED(verbose, &m.bytes, error);
}

// Deep copy: the destination keeps its own array and grows it when the source has more bytes. The
// header is copied first and remains if the growth fails, with nbytes 0 so that no byte is counted
// that was not copied.
bool copy_raw(int verbose, const qzsys_reson7k3_raw &from, qzsys_reson7k3_raw &to, int *error) {
  to.header = from.header;
  if (!grow_array(verbose, to.bytes, to.nalloc, from.nbytes, error)) {
    to.nbytes = 0;
    return false;
  }
  to.nbytes = from.nbytes;
  if (from.nbytes > 0) std::memcpy(to.bytes, from.bytes, from.nbytes);
  return true;
}

// Releases the arrays of the ping members; per-beam groups are walked
// over every entry, whatever the last record's count.
void free_ping_members(int verbose, qzsys_reson7k3 &s, int *error, int *status) {
  release(verbose, s.TVG.TVG, s.TVG.tvg_alloc, error, status);
  for (auto &b : s.Snippet.snippetdata) release(verbose, b.amplitude, b.nalloc, error, status);
  for (auto &b : s.SnippetBackscatteringStrength.snippetbackscatteringstrengthdata) {
    release(verbose, b.bs, b.nalloc, error, status);
    release(verbose, b.footprints, b.nalloc_footprints, error, status);
  }
  auto &ss = s.SideScan;
  // Port and starboard share one room count. The first release is handed the count itself, so a
  // copy taken beforehand serves the second.
  uint32_t room = ss.nalloc;
  release(verbose, ss.port_data, ss.nalloc, error, status);
  release(verbose, ss.stbd_data, room, error, status);
  for (auto &b : s.WaterColumn.wcdata) {
    release(verbose, b.amplitude, b.nalloc_amplitude, error, status);
    release(verbose, b.phase, b.nalloc_phase, error, status);
  }
  release(verbose, s.Image.image, s.Image.nalloc, error, status);
  for (auto &b : s.Beamformed.beamformeddata) {
    room = b.nalloc;
    release(verbose, b.amplitude, b.nalloc, error, status);
    release(verbose, b.phase, room, error, status);
  }
  for (auto &b : s.CompressedWaterColumn.compressedwatercolumndata) release(verbose, b.data, b.nalloc, error, status);
  release(verbose, s.CalibratedBeam.amplitude, s.CalibratedBeam.nalloc, error, status);
  auto &cs = s.CalibratedSideScan;
  room = cs.nalloc;
  release(verbose, cs.port_data, cs.nalloc, error, status);
  release(verbose, cs.stbd_data, room, error, status);
  room = cs.nalloc_beam;
  release(verbose, cs.port_beam, cs.nalloc_beam, error, status);
  release(verbose, cs.stbd_beam, room, error, status);
  // Three arrays share one nalloc. Each release gets a fresh copy of it, and the shared count is
  // cleared once after the loop.
  for (auto *g : {&s.PingMotion.roll, &s.PingMotion.heading, &s.PingMotion.heave}) {
    room = s.PingMotion.nalloc;
    release(verbose, *g, room, error, status);
  }
  s.PingMotion.nalloc = 0;
  for (auto *g : {&s.AdaptiveGate.angle, &s.AdaptiveGate.min_limit, &s.AdaptiveGate.max_limit}) {
    room = s.AdaptiveGate.nalloc;
    release(verbose, *g, room, error, status);
  }
  s.AdaptiveGate.nalloc = 0;
  s.VernierProcessingDataRaw.nalloc = 0;
  for (auto &set : s.VernierProcessingDataRaw.beamdata) {
    room = set.nalloc;
    release(verbose, set.angle, room, error, status);
    for (auto *g : {&set.magnitude, &set.coherence, &set.cross_power, &set.quality_factor, &set.reserved})
      release(verbose, *g, room, error, status);
    set.nalloc = 0;
  }
}

// Releases the arrays of the records that stand alone.
void free_other_members(int verbose, qzsys_reson7k3 &s, int *error, int *status) {
  // Releases any number of arrays that share one room. The fold runs from left to right and resets
  // r to a nonzero count for each array, so what one release does to the count cannot affect the
  // next. The real room is cleared once at the end; the callers clear the element count
  // themselves.
  auto release_group = [&](auto &room, auto *&...arrays) {
    uint32_t r = 0;
    ((r = 1, release(verbose, arrays, r, error, status)), ...);
    room = 0;
  };
  auto &ca = s.CustomAttitude;
  release_group(ca.nalloc, ca.pitch, ca.roll, ca.heading, ca.heave, ca.pitchrate, ca.rollrate, ca.headingrate,
                ca.heaverate);
  ca.n = 0;
  auto &mg = s.MotionOverGround;
  release_group(mg.nalloc, mg.x, mg.y, mg.z, mg.xa, mg.ya, mg.za);
  mg.n = 0;
  release_group(s.SoundVelocityProfile.nalloc, s.SoundVelocityProfile.depth, s.SoundVelocityProfile.sound_velocity);
  s.SoundVelocityProfile.n = 0;
  auto &ctd = s.CTD;
  release_group(ctd.nalloc, ctd.conductivity_salinity, ctd.temperature, ctd.pressure_depth, ctd.sound_velocity,
                ctd.absorption);
  ctd.n = 0;
  release_group(s.SurveyLine.nalloc, s.SurveyLine.latitude_northing, s.SurveyLine.longitude_easting);
  s.SurveyLine.n = 0;
  auto &at = s.Attitude;
  release_group(at.nalloc, at.delta_time, at.roll, at.pitch, at.heave, at.heading);
  at.n = 0;
  // Walks every device slot and not just number_devices, so a text left by an earlier record with
  // more devices is released too.
  for (auto &d : s.Configuration.device) {
    d.info_length = 0;
    release(verbose, d.info, d.info_alloc, error, status);
  }
  s.Configuration.number_devices = 0;
  s.FirmwareHardwareConfiguration.info_length = 0;
  release(verbose, s.FirmwareHardwareConfiguration.info, s.FirmwareHardwareConfiguration.info_alloc, error, status);
  s.BITE.number_reports = 0;
  release(verbose, s.BITE.reports, s.BITE.reports_alloc, error, status);
  auto &ev = s.SystemEvents;
  // nalloc counts bytes here, while in the element groups it counts entries, hence the division.
  // Each entry the room holds is visited, whatever number_events says: with room for 10 and a last
  // record of 3 events, all 10 messages are released.
  const std::size_t events = ev.nalloc / sizeof(qzsys_reson7k3_systemeventsdata);
  for (std::size_t i = 0; i < events; ++i)
    release(verbose, ev.systemeventsdata[i].message, ev.systemeventsdata[i].message_alloc, error, status);
  ev.number_events = 0;
  // The outer array goes after its messages, since they are reached through it.
  release(verbose, ev.systemeventsdata, ev.nalloc, error, status);
}

// Copies an element group: the fixed fields, then n elements of every
// array into arrays of the destination's own. After an earlier failure
// only the fixed fields follow and the count is cleared.
template <typename M, typename... A>
void copy_group(int verbose, const M &from, M &to, int *status, int *error, A... arrays) {
  // The assignment of the whole struct below replaces the destination's pointers with the
  // source's, and two stores would then own the same arrays. So the destination's pointers and
  // room are set aside first and put back right after it.
  const auto room = to.nalloc;
  auto kept = std::make_tuple((to.*arrays)...);
  to = from;
  to.nalloc = room;
  // kept was built from the same pack of member pointers, so each saved pointer returns to the
  // member it came from.
  std::apply([&](auto... p) { ((to.*arrays = p), ...); }, kept);
  const std::size_t n = from.n;
  // A source that counts more elements than its room holds, such as n 5 with nalloc 3, gives an
  // empty group and is not treated as a failure. A negative nalloc is raised to 0 before the cast,
  // as it would otherwise turn into a huge number.
  if (*status != QZ_SUCCESS || (n > 0 && static_cast<std::size_t>(std::max<long long>(from.nalloc, 0)) < n)) {
    to.n = 0;
    return;
  }
  // The group's arrays are passed together with the one room they share. If this fails, n has to
  // be cleared, because the assignment above already brought over the source's count.
  if (!qz::r7k::grow_entries(verbose, to.nalloc, n, error, (to.*arrays)...)) {
    to.n = 0;
    *status = QZ_FAILURE;
    return;
  }
  // The element size is taken from each array, so the arrays of a group may differ in type. The
  // test on n keeps memcpy away from the null pointers an empty group may have.
  if (n > 0) ((std::memcpy(to.*arrays, from.*arrays, n * sizeof(*(from.*arrays)))), ...);
}

// Copies a text and ends it with a NUL. The room leaves the NUL out: a text of 20 allocates 21
// bytes and records 20. An array passed in must therefore have one byte more than its room says,
// as a text that fills the room puts its NUL at to[room].
bool copy_text(int verbose, const char *from, uint32_t length, char *&to, uint32_t &room, int *error) {
  // The null test gives even an empty text an array, because the NUL below is stored in every
  // case.
  if (room < length || to == nullptr) {
    if (QZ_REALLOCD(verbose, std::size_t{length} + 1, &to, error) != QZ_SUCCESS) {
      room = 0;
      return false;
    }
    room = length;
  }
  if (length > 0 && from != nullptr) std::memcpy(to, from, length);
  to[length] = '\0';
  return true;
}

// Copies records that stand alone: plain structs by assignment, element groups through copy_group
// and texts through copy_text. status comes in from the caller; once it is a failure, fixed fields
// still follow but no further array is grown. A struct that gains a pointer must leave the
// assignment list, or two stores would own one array.
void copy_other_members(int verbose, const qzsys_reson7k3 &from, qzsys_reson7k3 &to, int *status, int *error) {
  to.ReferencePoint = from.ReferencePoint;
  to.UncalibratedSensorOffset = from.UncalibratedSensorOffset;
  to.CalibratedSensorOffset = from.CalibratedSensorOffset;
  to.Position = from.Position;
  to.Tide = from.Tide;
  to.Altitude = from.Altitude;
  to.Depth = from.Depth;
  to.Geodesy = from.Geodesy;
  to.RollPitchHeave = from.RollPitchHeave;
  to.Heading = from.Heading;
  to.Navigation = from.Navigation;
  to.PanTilt = from.PanTilt;
  to.SonarInstallationIDs = from.SonarInstallationIDs;
  to.Mystery = from.Mystery;
  to.SonarPipeEnvironment = from.SonarPipeEnvironment;
  to.ContactOutput = from.ContactOutput;
  to.ProcessedSideScan = from.ProcessedSideScan;
  to.SonarSourceVersion = from.SonarSourceVersion;
  to.WetEndVersion8k = from.WetEndVersion8k;
  to.InstallationParameters = from.InstallationParameters;
  to.BITESummary = from.BITESummary;
  to.RDRStorageRecording = from.RDRStorageRecording;
  to.CalibrationStatus = from.CalibrationStatus;
  to.MB2Status = from.MB2Status;
  to.TimeMessage = from.TimeMessage;
  to.SVFiltering = from.SVFiltering;
  to.SystemLockStatus = from.SystemLockStatus;
  to.SoundVelocity = from.SoundVelocity;
  to.AbsorptionLoss = from.AbsorptionLoss;
  to.SpreadingLoss = from.SpreadingLoss;
  to.ProfileAverageSalinity = from.ProfileAverageSalinity;
  to.ProfileAverageTemperature = from.ProfileAverageTemperature;
  using CA = qzsys_reson7k3_CustomAttitude;
  copy_group(verbose, from.CustomAttitude, to.CustomAttitude, status, error, &CA::pitch, &CA::roll, &CA::heading,
             &CA::heave, &CA::pitchrate, &CA::rollrate, &CA::headingrate, &CA::heaverate);
  using MG = qzsys_reson7k3_MotionOverGround;
  copy_group(verbose, from.MotionOverGround, to.MotionOverGround, status, error, &MG::x, &MG::y, &MG::z, &MG::xa,
             &MG::ya, &MG::za);
  using SV = qzsys_reson7k3_SoundVelocityProfile;
  copy_group(verbose, from.SoundVelocityProfile, to.SoundVelocityProfile, status, error, &SV::depth,
             &SV::sound_velocity);
  using CT = qzsys_reson7k3_CTD;
  copy_group(verbose, from.CTD, to.CTD, status, error, &CT::conductivity_salinity, &CT::temperature,
             &CT::pressure_depth, &CT::sound_velocity, &CT::absorption);
  using SL = qzsys_reson7k3_SurveyLine;
  copy_group(verbose, from.SurveyLine, to.SurveyLine, status, error, &SL::latitude_northing, &SL::longitude_easting);
  using AT = qzsys_reson7k3_Attitude;
  copy_group(verbose, from.Attitude, to.Attitude, status, error, &AT::delta_time, &AT::roll, &AT::pitch, &AT::heave,
             &AT::heading);
  // Configuration and firmware texts, each with a NUL after it.
  auto &cf = to.Configuration;
  cf.header = from.Configuration.header;
  cf.serial_number = from.Configuration.serial_number;
  // Capped because the loop below uses this count to index the device array.
  cf.number_devices = std::min<uint64_t>(from.Configuration.number_devices, kReson7k3MaxDevices);
  for (std::size_t i = 0; i < cf.number_devices; ++i) {
    const auto &a = from.Configuration.device[i];
    auto &b = cf.device[i];
    b.magic_number = a.magic_number;
    std::memcpy(b.description, a.description, sizeof(b.description));
    b.device_word = a.device_word;
    b.serial_number = a.serial_number;
    // The text counts only as far as the source's room: info_length 50 with info_alloc 30 copies
    // 30 bytes. A null text counts as empty.
    const uint32_t length = a.info != nullptr ? std::min(a.info_length, a.info_alloc) : 0;
    b.info_length = length;
    // An empty text needs no work if the destination has no array. If it has one from an earlier
    // copy, copy_text still runs and ends the old text at its first byte.
    if (*status != QZ_SUCCESS || (length == 0 && b.info == nullptr)) continue;
    if (!copy_text(verbose, a.info, length, b.info, b.info_alloc, error)) {
      b.info_length = 0;
      *status = QZ_FAILURE;
    }
  }
  auto &fw = to.FirmwareHardwareConfiguration;
  const auto &fa = from.FirmwareHardwareConfiguration;
  fw.header = fa.header;
  fw.device_count = fa.device_count;
  fw.info_length = fa.info != nullptr ? std::min(fa.info_length, fa.info_alloc) : 0;
  if (*status == QZ_SUCCESS && (fw.info_length > 0 || fw.info != nullptr) &&
      !copy_text(verbose, fa.info, fw.info_length, fw.info, fw.info_alloc, error)) {
    fw.info_length = 0;
    *status = QZ_FAILURE;
  }
  // If copy_text was skipped after an earlier failure, the array is still the destination's old
  // one, so a length above its room is dropped to keep readers within it.
  if (*status != QZ_SUCCESS && fw.info_length > fw.info_alloc) fw.info_length = 0;
}

// Copies the image of a store into another, with an array of its own;
// after an earlier failure only the fixed fields follow.
bool copy_image(int verbose, const qzsys_reson7k3_Image &from, qzsys_reson7k3_Image &to, bool arrays_ok,
                int *error) {
  // Set aside before the struct assignment, which would otherwise lose the destination's array and
  // leave both stores pointing at the source's.
  void *image = to.image;
  const uint32_t room = to.nalloc;
  to = from;
  to.image = image;
  to.nalloc = room;
  if (!arrays_ok) return true;
  // The first factor is widened so that the product is formed in 64 bits: 50000 x 50000 x 2 is
  // 5,000,000,000, which would wrap in 32 bits and pass the test below with too small a size.
  const uint64_t bytes = uint64_t{from.width} * from.height * from.color_depth;
  if (bytes > from.nalloc) {  // the source does not hold what it counts
    // With width and height 0 the image reads as empty, while the array stays for later use. The
    // result is true, as no allocation failed.
    to.width = 0;
    to.height = 0;
    return true;
  }
  if (!grow(verbose, to.image, to.nalloc, bytes, error)) {
    // The size came over with the assignment, so it is cleared here; otherwise it would describe
    // pixels the array does not hold.
    to.width = 0;
    to.height = 0;
    return false;
  }
  if (bytes > 0) std::memcpy(to.image, from.image, bytes);
  return true;
}

// Members the copy leaves as the destination holds them.
bool copied_member(uint32_t t) {
  // Asked by qzsys_reson7k3_copy for each raw record. A raw record whose number is not listed here
  // is copied, so one that must stay with the destination has to be added.
  switch (t) {
    case 7007: case 7008: case 7009: case 7010: case 7012: case 7014: case 7018: case 7019: case 7021:
    case 7028: case 7041: case 7042: case 7047: case 7048: case 7050: case 7052: case 7053: case 7057:
    case 7058:
      return false;
    default:
      return true;
  }
}

}  // namespace

extern "C" {

int qzsys_reson7k3_alloc(int verbose, void * /*sonarcore_ptr*/, void **store_ptr, int *error) try {
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_reson7k3), store_ptr, error);
  // The store is raw memory on which no constructor runs, so zeroing is what makes its pointers
  // null and its rooms 0. The growth helpers and qzsys_reson7k3_deall depend on it: they would
  // resize or free whatever a stray pointer held.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_reson7k3));
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_deall(int verbose, void * /*sonarcore_ptr*/, void **store_ptr, int *error) try {
  auto *s = static_cast<qzsys_reson7k3 *>(*store_ptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;
  // A null store is no error and leaves nothing to release.
  if (s == nullptr) return status;
// Expanded for every entry of the raw table, so a raw record added there is released without a
// change here. A member with arrays of another shape needs its own lines in free_ping_members or
// free_other_members.
#define QZ_RESON7K3_FREE(id, name, flag) free_raw(verbose, s->name, error, &status);
  QZ_RESON7K3_RAW_RECORDS(QZ_RESON7K3_FREE)
#undef QZ_RESON7K3_FREE
  free_ping_members(verbose, *s, error, &status);
  free_other_members(verbose, *s, error, &status);
  s->SystemEventMessage.message_alloc = 0;
  s->SystemEventMessage.message_length = 0;
  if (s->SystemEventMessage.message != nullptr) status = QZ_FREED(verbose, &s->SystemEventMessage.message, error);
  // The store has separate catalogs for reading and for writing, each with an array of its own.
  for (qzsys_reson7k3_FileCatalog *c : {&s->FileCatalog.FileCatalog_read, &s->FileCatalog.FileCatalog_write}) {
    c->n = 0;
    c->nalloc = 0;
    if (c->filecatalogdata != nullptr) status = QZ_FREED(verbose, &c->filecatalogdata, error);
  }
  s->n_saved_comments = 0;
  s->saved_comments_alloc = 0;
  if (s->saved_comments != nullptr) status = QZ_FREED(verbose, &s->saved_comments, error);
  // The store itself goes last, since all the arrays above are reached through it.
  status = QZ_FREED(verbose, store_ptr, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_copy(int verbose, void * /*sonarcore_ptr*/, void *store_ptr, void *copy_ptr, int *error) try {
  auto &from = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &to = *static_cast<qzsys_reson7k3 *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself would pass memcpy overlapping ranges, which is undefined.
  if (&from == &to) return QZ_SUCCESS;
  // One status runs through the whole copy. A failed growth sets it to QZ_FAILURE and nothing sets
  // it back, so the parts that follow see it and leave their arrays alone. It is returned at the
  // end, after the fixed fields are over.
  int status = QZ_SUCCESS;
  to.kind = from.kind;
  to.type = from.type;
#define QZ_RESON7K3_COPYFLAG(id, name, flag) QZ_RESON7K3_COPYFLAG_##flag(name)
#define QZ_RESON7K3_COPYFLAG_0(name)
#define QZ_RESON7K3_COPYFLAG_1(name) to.has_##name = from.has_##name;
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_COPYFLAG)
#undef QZ_RESON7K3_COPYFLAG
  to.time_d = from.time_d;
  std::memcpy(to.time_i, from.time_i, sizeof(to.time_i));
  // After a failed growth the fixed parts still follow; no array grows.
#define QZ_RESON7K3_COPYRAW(id, name, flag)                                          \
  if (copied_member(id)) {                                                           \
    if (status == QZ_SUCCESS) {                                                      \
      if (!copy_raw(verbose, from.name, to.name, error)) status = QZ_FAILURE;        \
    } else {                                                                         \
      to.name.header = from.name.header;                                             \
      to.name.nbytes = 0;                                                            \
    }                                                                                \
  }
  // After a failure nbytes is set to 0 as well, so that the new header does not stand over the
  // bytes of an older record.
  QZ_RESON7K3_RAW_RECORDS(QZ_RESON7K3_COPYRAW)
#undef QZ_RESON7K3_COPYRAW
  // Ping members without arrays are copied whole; the image with an array
  // of its own; the others stay as the destination holds them.
  to.SonarSettings = from.SonarSettings;
  to.MatchFilter = from.MatchFilter;
  to.BeamGeometry = from.BeamGeometry;
  to.Bathymetry = from.Bathymetry;
  to.DetectionDataSetup = from.DetectionDataSetup;
  to.RawDetection = from.RawDetection;
  to.VernierProcessingDataFiltered = from.VernierProcessingDataFiltered;
  // Called after a failure too, with growth switched off, so that the image's fixed fields still
  // arrive.
  if (!copy_image(verbose, from.Image, to.Image, status == QZ_SUCCESS, error)) status = QZ_FAILURE;
  copy_other_members(verbose, from, to, &status, error);
  // The catalogs and the held comments are not part of the copy; the destination keeps its own.
  to.FileHeader = from.FileHeader;
#define QZ_RESON7K3_COPYCOUNT(id, name, flag) to.nrec_##name = from.nrec_##name;
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_COPYCOUNT)
#undef QZ_RESON7K3_COPYCOUNT
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_header(int verbose, const qzsys_reson7k3_header *h, int *error) try {
  const char *p = "dbg2  ";
  // Only the call trace depends on verbose. The fields below are printed at any level, so callers
  // test verbose first, as qzr_reson7k3_wr_header does.
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", "qzsys_reson7k3_print_header");
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
    std::fprintf(stderr, "dbg2       header:     %p\n", static_cast<const void *>(h));
  }
  std::fprintf(stderr, "%s     Version:                 %d\n", p, h->Version);
  std::fprintf(stderr, "%s     Offset:                  %d\n", p, h->Offset);
  // Shown as a decimal number: the pattern 0x0000FFFF prints as 65535.
  std::fprintf(stderr, "%s     SyncPattern:             %d\n", p, static_cast<int>(h->SyncPattern));
  std::fprintf(stderr, "%s     Size:                    %d\n", p, static_cast<int>(h->Size));
  std::fprintf(stderr, "%s     OptionalDataOffset:      %d\n", p, static_cast<int>(h->OptionalDataOffset));
  std::fprintf(stderr, "%s     OptionalDataIdentifier:  %d\n", p, static_cast<int>(h->OptionalDataIdentifier));
  // The day is padded to three digits and hours and minutes to two: day 7 of 2020 at 04:05 and 9.5
  // seconds prints as 2020-007-04:05: 9.500000, with a blank where the seconds have one digit.
  std::fprintf(stderr, "%s     s7kTime:                 %4u-%3.3u-%2.2u:%2.2u:%9.6f\n", p, h->s7kTime.Year,
               h->s7kTime.Day, h->s7kTime.Hours, h->s7kTime.Minutes, static_cast<double>(h->s7kTime.Seconds));
  std::fprintf(stderr, "%s     s7kTime.Year:            %d\n", p, h->s7kTime.Year);
  std::fprintf(stderr, "%s     s7kTime.Day:             %d\n", p, h->s7kTime.Day);
  std::fprintf(stderr, "%s     s7kTime.Seconds:         %f\n", p, static_cast<double>(h->s7kTime.Seconds));
  std::fprintf(stderr, "%s     s7kTime.Hours:           %d\n", p, h->s7kTime.Hours);
  std::fprintf(stderr, "%s     s7kTime.Minutes:         %d\n", p, h->s7kTime.Minutes);
  std::fprintf(stderr, "%s     RecordVersion:           %d\n", p, h->RecordVersion);
  std::fprintf(stderr, "%s     RecordType:              %d\n", p, static_cast<int>(h->RecordType));
  std::fprintf(stderr, "%s     DeviceId:                %d\n", p, static_cast<int>(h->DeviceId));
  std::fprintf(stderr, "%s     Reserved:                %d\n", p, h->Reserved);
  std::fprintf(stderr, "%s     SystemEnumerator:        %d\n", p, h->SystemEnumerator);
  std::fprintf(stderr, "%s     Reserved2:               %d\n", p, static_cast<int>(h->Reserved2));
  std::fprintf(stderr, "%s     Flags:                   %d\n", p, h->Flags);
  std::fprintf(stderr, "%s     Reserved3:               %d\n", p, h->Reserved3);
  std::fprintf(stderr, "%s     Reserved4:               %d\n", p, static_cast<int>(h->Reserved4));
  std::fprintf(stderr, "%s     FragmentedTotal:         %d\n", p, static_cast<int>(h->FragmentedTotal));
  std::fprintf(stderr, "%s     FragmentNumber:          %d\n", p, static_cast<int>(h->FragmentNumber));
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", "qzsys_reson7k3_print_header");
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       error:      %d\n", QZ_ERROR_NONE);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:     %d\n", QZ_SUCCESS);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
