// The platform model: a vehicle, its sensors with their mounting offsets and
// time latencies, and which sensor gives each kind of data.
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_platform.h>
#include <sonarcore/qz_status.h>
#include <sonarcore/qz_time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "io/qz_trace.hpp"
#include "process/qz_platform_internal.h"
#include "sonarcore/io/qz_guard.hpp"

namespace qz::platform {

namespace {

// Builds, edits, prints and frees one vehicle model, which callers hold as a void pointer. The
// model owns an array of sensors, and each sensor owns an offsets array and a pair of latency
// arrays. Callers start with qz_platform_init, add sensors, then set offsets and latencies by
// sensor index, as those calls refuse an index that has not been added. Counts tell how many
// entries are in use, while the allocated sizes tell how many exist, and releases go by the
// allocated size. Source fields hold sensor indices, with -1 for none.
struct TypeName {
  int type;
  const char *name;
};

// Indexed directly by the type code in qz_platform_type, so the order is part of the meaning: code
// 3 gives "ROV". Entry 0 also serves every code outside the table.
constexpr std::array<const char *, 9> kPlatformTypeNames{
    "Unknown platform type", "Surface vessel", "Tow body", "ROV", "AUV", "Aircraft", "Satellite", "Mooring", "Fixed"};

// Searched by code, so the order is free except for the first entry, which sensor_type_name
// returns when no code matches.
constexpr TypeName kSensorTypeNames[] = {
    {QZ_SENSOR_UNKNOWN, "Unknown sensor type"},
    {QZ_SENSOR_SONAR_ECHOSOUNDER, "Sonar echosounder"},
    {QZ_SENSOR_SONAR_MULTIECHOSOUNDER, "Sonar multiechosounder"},
    {QZ_SENSOR_SONAR_SIDESCAN, "Sonar sidescan"},
    {QZ_SENSOR_SONAR_INTERFEROMETRY, "Sonar interferometry"},
    {QZ_SENSOR_SONAR_MULTIBEAM, "Sonar multibeam"},
    {QZ_SENSOR_SONAR_MULTIBEAM_TWOHEAD, "Sonar multibeam twohead"},
    {QZ_SENSOR_SONAR_SUBBOTTOM, "Sonar subbottom"},
    {QZ_SENSOR_CAMERA_MONO, "Camera mono"},
    {QZ_SENSOR_CAMERA_STEREO, "Camera stereo"},
    {QZ_SENSOR_CAMERA_VIDEO, "Camera video"},
    {QZ_SENSOR_LIDAR_SCAN, "Lidar scan"},
    {QZ_SENSOR_LIDAR_SWATH, "Lidar swath"},
    {QZ_SENSOR_POSITION, "Position"},
    {QZ_SENSOR_COMPASS, "Compass"},
    {QZ_SENSOR_VRU, "VRU"},
    {QZ_SENSOR_IMU, "IMU"},
    {QZ_SENSOR_INS, "INS"},
    {QZ_SENSOR_INS_WITH_PRESSURE, "INS with pressure"},
    {QZ_SENSOR_CTD, "CTD"},
    {QZ_SENSOR_PRESSURE, "Pressure"},
    {QZ_SENSOR_SOUNDSPEED, "Soundspeed"},
};

// The message starts as a valid string, so the caller's %s has something to print even if qz_error
// does not set it.
const char *error_text(int error) {
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

void report_allocation(const char *what, int error) {
  std::fprintf(stderr, "\nSONARCORE Error allocating %s:\n%s\n", what, error_text(error));
}

// Resizes a tracked array, keeping its first `keep` entries and clearing the
// rest. The array is untouched when memory cannot be had.
template <typename T>
bool resize_array(int verbose, T *&array, int keep, int count, int *error) {
  // The call works on a copy of the pointer, and the caller's pointer changes only after success.
  // The old block may have moved by then, so pointers into it must not be kept across a resize.
  void *block = array;
  if (!QZ_REALLOCD(verbose, sizeof(T) * static_cast<size_t>(count), &block, error)) return false;
  array = static_cast<T *>(block);
  if (keep < 0) keep = 0;
  // With keep 2 and count 5, entries 2 to 4 are cleared. For a new sensor this gives null array
  // pointers and zero sizes, which later growth and release rely on. It also limits T to plain
  // types for which all-zero bytes are a valid value.
  if (count > keep) std::memset(static_cast<void *>(array + keep), 0, sizeof(T) * static_cast<size_t>(count - keep));
  return true;
}

// Frees an array and nulls the caller's pointer, so a second release does nothing. The error code
// is local, so a release during clean-up does not overwrite the failure the caller is about to
// report.
template <typename T>
void release(int verbose, T *&array) {
  int error = QZ_ERROR_NONE;
  void *block = array;
  if (block != nullptr) qz_freed(verbose, QZ_SOURCE_FILE, __LINE__, &block, &error);
  array = nullptr;
}

}  // namespace

// The index is the bit number, so the unused entries are place holders: temperature stays at bit
// 13, mask 8192. Removing one would shift all the labels after it.
const std::array<const char *, 32> kCapability1Labels{
    "position",      "depth",    "altitude", "velocity", "acceleration", "pressure",    "rollpitch",    "heading",
    "unused08",      "unused09", "unused10", "unused11", "unused12",     "temperature", "conductivity", "salinity",
    "soundspeed",    "unused17", "unused18", "unused19", "gravity",      "unused21",    "unused22",     "unused23",
    "magneticfield", "unused25", "unused26", "unused27", "unused28",     "unused29",    "unused30",     "unused31"};

// Same rule as kCapability1Labels, for the second capability word: backscatter_multibeam is at
// index 16, mask 65536.
const std::array<const char *, 32> kCapability2Labels{"topography_echosounder",
                                                      "topography_interferometry",
                                                      "topography_sass",
                                                      "topography_multibeam",
                                                      "topography_photogrammetry",
                                                      "topography_structurefrommotion",
                                                      "topography_lidar",
                                                      "topography_structuredlight",
                                                      "topography_laserscanner",
                                                      "unused09",
                                                      "unused10",
                                                      "unused11",
                                                      "backscatter_echosounder",
                                                      "backscatter_sidescan",
                                                      "backscatter_interferometry",
                                                      "backscatter_sass",
                                                      "backscatter_multibeam",
                                                      "backscatter_lidar",
                                                      "backscatter_structuredlight",
                                                      "backscatter_laserscanner",
                                                      "unused20",
                                                      "subbottom_echosounder",
                                                      "subbottom_chirp",
                                                      "unused23",
                                                      "photography",
                                                      "stereophotography",
                                                      "video",
                                                      "stereovideo",
                                                      "unused28",
                                                      "unused29",
                                                      "unused30",
                                                      "unused31"};

const char *sensor_type_name(int type) {
  for (const auto &t : kSensorTypeNames)
    if (t.type == type) return t.name;
  return kSensorTypeNames[0].name;
}

// strncpy writes no terminator when it cuts a text, so the copy stops one byte short and the
// cleared last byte ends the string. The field is cleared before the text is read, so the text
// must not lie in the same field.
void copy_text(char (&field)[QZ_PLATFORM_TEXT_LENGTH], const char *text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::strncpy(field, text, sizeof field - 1);
}

// A NaN time fails the comparison and so clears the integers too.
void set_time_i(int verbose, double time_d, int time_i[7]) {
  if (time_d > 100.0)
    qz_get_date(verbose, time_d, time_i);
  else
    std::memset(time_i, 0, 7 * sizeof(int));
}

// Grows to exactly the count asked for and never shrinks. The entries may move, carrying their
// array pointers with them, so a qz_sensor reference taken before the call must be taken again
// after it.
bool grow_sensors(int verbose, qz_platform &p, int count, int *error) {
  if (count <= p.sensors_allocated) return true;
  if (!resize_array(verbose, p.sensors, p.sensors_allocated, count, error)) {
    report_allocation("sensor structures", *error);
    return false;
  }
  p.sensors_allocated = count;
  return true;
}

// Works as grow_sensors does, for one sensor. A count of 0 succeeds without allocating, so a
// sensor may have a null offsets array.
bool grow_offsets(int verbose, qz_sensor &s, int count, int *error) {
  if (count <= s.offsets_allocated) return true;
  if (!resize_array(verbose, s.offsets, s.offsets_allocated, count, error)) {
    report_allocation("sensor offsets structures", *error);
    return false;
  }
  s.offsets_allocated = count;
  return true;
}

bool replace_latency(int verbose, qz_sensor &s, int count, int *error) {
  // Both arrays are made before either replaces the old pair, so a failure
  // leaves the sensor's table as it was.
  double *times = nullptr;
  double *values = nullptr;
  // The second array is tried only if the first was made. On failure values is therefore still
  // null, and times is the only block that may need releasing.
  if (!resize_array(verbose, times, 0, count, error) || !resize_array(verbose, values, 0, count, error)) {
    const int failure = *error;
    release(verbose, times);
    report_allocation("sensor offsets structures", failure);
    *error = failure;
    return false;
  }
  // From here nothing can fail. The new table holds zeros and num_time_latency is not touched, so
  // the caller must set the count and copy the values in.
  release(verbose, s.time_latency_time_d);
  release(verbose, s.time_latency_value);
  s.time_latency_time_d = times;
  s.time_latency_value = values;
  s.latency_allocated = count;
  return true;
}

// Sizes go to zero along with the pointers, since grow_offsets would otherwise take the old size
// as proof that storage exists and skip the allocation.
void release_sensor_arrays(int verbose, qz_sensor &s) {
  release(verbose, s.time_latency_time_d);
  release(verbose, s.time_latency_value);
  release(verbose, s.offsets);
  s.num_offsets = 0;
  s.offsets_allocated = 0;
  s.num_time_latency = 0;
  s.latency_allocated = 0;
}

// Expects a model whose pointers and sizes are valid or zero, because it frees what they describe.
void reset(int verbose, qz_platform &p) {
  p.type = QZ_PLATFORM_UNKNOWN;
  copy_text(p.name, nullptr);
  copy_text(p.organization, nullptr);
  copy_text(p.documentation_url, nullptr);
  std::memset(p.start_time_i, 0, sizeof p.start_time_i);
  std::memset(p.end_time_i, 0, sizeof p.end_time_i);
  // -1 can never be a sensor index, so a lookup through an unset source finds nothing instead of
  // picking sensor 0.
  for (const auto &s : kSources) p.*s.field = -1;
  // The sensor array stays for reuse; its entries' own arrays go now, since
  // the entries are cleared again when sensors are added.
  for (int i = 0; i < p.sensors_allocated; i++) release_sensor_arrays(verbose, p.sensors[i]);
  // This must come after the loop above, which needs the old size. With the size at 0, the next
  // grow_sensors call resizes the kept block and clears it from entry 0, so no stale sensor data
  // comes back.
  p.num_sensors = 0;
  p.sensors_allocated = 0;
}

}  // namespace qz::platform

using namespace qz::platform;

namespace {

qz_platform *as_platform(void *platform_ptr) {
  return static_cast<qz_platform *>(platform_ptr);
}

// The code is passed by value, so callers can hand over *error itself to keep the code a helper
// has just set.
int fail(int verbose, const char *function, int code, int *error) {
  *error = code;
  qz::trace::completed(verbose, function);
  qz::trace::result(verbose, QZ_FAILURE, error);
  return QZ_FAILURE;
}

// Common ending of the calls that succeed. The printout gets its own error variable, so a problem
// while printing cannot turn a finished change into a failure.
int done(int verbose, const char *function, void *platform_ptr, int *error) {
  int ignored = QZ_ERROR_NONE;
  if (verbose >= 2) qz_platform_print(verbose, platform_ptr, &ignored);
  *error = QZ_ERROR_NONE;
  qz::trace::completed(verbose, function);
  qz::trace::result(verbose, QZ_SUCCESS, error);
  return QZ_SUCCESS;
}

// Checks against the count in use, not the allocated size: an entry left behind by an add that
// failed halfway exists in memory but cannot be addressed.
bool valid_sensor(const qz_platform &p, int isensor) {
  return isensor >= 0 && isensor < p.num_sensors && p.sensors != nullptr;
}

}  // namespace

// A null *platform_ptr asks for a new model, while any other value is taken as an existing model
// to empty and reuse. The caller's pointer must therefore be set to null before the first call,
// not left unset.
extern "C" int qz_platform_init(int verbose, void **platform_ptr, int *error) try {
  qz::trace::called(verbose, __func__);
  if (platform_ptr == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  if (*platform_ptr == nullptr) {
    void *block = nullptr;
    if (!QZ_MALLOCD(verbose, sizeof(qz_platform), &block, error)) {
      qz::trace::completed(verbose, __func__);
      qz::trace::result(verbose, QZ_FAILURE, error);
      return QZ_FAILURE;
    }
    // reset walks the sensor array by its allocated size, so a fresh block must read as having no
    // sensors before reset sees it. This also zeroes the two period times, which reset leaves
    // alone.
    std::memset(block, 0, sizeof(qz_platform));
    *platform_ptr = block;
  }
  reset(verbose, *as_platform(*platform_ptr));
  return done(verbose, __func__, *platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_setinfo(int verbose, void *platform_ptr, int type, const char *name,
                                   const char *organization, const char *documentation_url, double start_time_d,
                                   double end_time_d, int *error) try {
  qz::trace::called(verbose, __func__);
  qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  p->type = type;
  copy_text(p->name, name);
  copy_text(p->organization, organization);
  copy_text(p->documentation_url, documentation_url);
  p->start_time_d = start_time_d;
  p->end_time_d = end_time_d;
  // The integer dates are derived from the times here, so code that changes a time directly must
  // call set_time_i as well to keep the pair in step.
  set_time_i(verbose, start_time_d, p->start_time_i);
  set_time_i(verbose, end_time_d, p->end_time_i);
  return done(verbose, __func__, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_add_sensor(int verbose, void *platform_ptr, int type, const char *model,
                                      const char *manufacturer, const char *serialnumber, int capability1,
                                      int capability2, int num_offsets, int num_time_latency, int *error) try {
  qz::trace::called(verbose, __func__);
  qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  // The INT_MAX test keeps isensor + 1 from overflowing. A negative num_time_latency is accepted
  // and means no table, as 0 does.
  if (num_offsets < 0 || p->num_sensors < 0 || p->num_sensors == INT_MAX)
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  // The count rises only once the new entry and its arrays exist.
  const int isensor = p->num_sensors;
  // If a later step fails, the grown entry stays allocated but outside num_sensors. The next add
  // takes the same entry again, and the release loops still reach its arrays because they run to
  // sensors_allocated.
  if (!grow_sensors(verbose, *p, isensor + 1, error)) return fail(verbose, __func__, *error, error);
  // Taken only after grow_sensors, which may have moved the array.
  qz_sensor &s = p->sensors[isensor];
  if (!grow_offsets(verbose, s, num_offsets, error)) return fail(verbose, __func__, *error, error);
  // This only reserves a zeroed table. The count in use is set by
  // qz_platform_set_sensor_timelatency, together with the values.
  if (num_time_latency > 0 && !replace_latency(verbose, s, num_time_latency, error))
    return fail(verbose, __func__, *error, error);

  s.type = type;
  copy_text(s.model, model);
  copy_text(s.manufacturer, manufacturer);
  copy_text(s.serialnumber, serialnumber);
  s.capability1 = capability1;
  s.capability2 = capability2;
  s.num_offsets = num_offsets;
  p->num_sensors = isensor + 1;
  return done(verbose, __func__, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_set_sensor_offset(int verbose, void *platform_ptr, int isensor, int ioffset,
                                             int position_offset_mode, double position_offset_x,
                                             double position_offset_y, double position_offset_z,
                                             int attitude_offset_mode, double attitude_offset_heading,
                                             double attitude_offset_roll, double attitude_offset_pitch,
                                             int *error) try {
  qz::trace::called(verbose, __func__);
  qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  // The INT_MAX test protects ioffset + 1 below.
  if (!valid_sensor(*p, isensor) || ioffset < 0 || ioffset == INT_MAX)
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  qz_sensor &s = p->sensors[isensor];
  // An index past the end extends the list. With 1 offset in use, setting index 4 makes the count
  // 5, and newly allocated entries in between are zero until they are set. A lower index leaves
  // the count alone.
  const int num_offsets = ioffset >= s.num_offsets ? ioffset + 1 : s.num_offsets;
  if (!grow_offsets(verbose, s, num_offsets, error)) return fail(verbose, __func__, *error, error);
  s.num_offsets = num_offsets;
  qz_sensor_offset &o = s.offsets[ioffset];
  o.position_offset_mode = position_offset_mode;
  o.position_offset_x = position_offset_x;
  o.position_offset_y = position_offset_y;
  o.position_offset_z = position_offset_z;
  o.attitude_offset_mode = attitude_offset_mode;
  o.attitude_offset_heading = attitude_offset_heading;
  o.attitude_offset_roll = attitude_offset_roll;
  o.attitude_offset_pitch = attitude_offset_pitch;
  return done(verbose, __func__, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_set_sensor_timelatency(int verbose, void *platform_ptr, int isensor, int time_latency_mode,
                                                  double time_latency_static, int num_time_latency,
                                                  const double *time_latency_time_d, const double *time_latency_value,
                                                  int *error) try {
  qz::trace::called(verbose, __func__);
  qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  if (!valid_sensor(*p, isensor) ||
      (num_time_latency > 0 && (time_latency_time_d == nullptr || time_latency_value == nullptr)))
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  qz_sensor &s = p->sensors[isensor];
  // Without a table the two input arrays are not read and may be null. An earlier table stays
  // allocated but is out of use, since its count becomes 0.
  if (num_time_latency <= 0) {
    s.time_latency_static = time_latency_static;
    s.time_latency_mode = time_latency_mode;
    // A negative count would be read as a table size later on.
    s.num_time_latency = 0;
    return done(verbose, __func__, platform_ptr, error);
  }
  // The old table is released here, before the input is copied, so the input arrays must not be
  // the sensor's own.
  if (!replace_latency(verbose, s, num_time_latency, error)) return fail(verbose, __func__, *error, error);
  s.time_latency_mode = time_latency_mode;
  s.time_latency_static = time_latency_static;
  s.num_time_latency = num_time_latency;
  const size_t bytes = sizeof(double) * static_cast<size_t>(num_time_latency);
  std::memcpy(s.time_latency_time_d, time_latency_time_d, bytes);
  std::memcpy(s.time_latency_value, time_latency_value, bytes);
  return done(verbose, __func__, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_set_source_sensor(int verbose, void *platform_ptr, int source, int sensor, int *error) try {
  qz::trace::called(verbose, __func__);
  qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  // Codes start at 1 and the table at 0: code 13 sets source_position through entry 12. A code out
  // of range changes nothing and still reports success. The sensor index is stored unchecked, so a
  // source may be set before its sensor is added.
  if (source >= 1 && source <= QZ_PLATFORM_SOURCE_COUNT) p->*kSources[source - 1].field = sensor;
  return done(verbose, __func__, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_deall(int verbose, void **platform_ptr, int *error) try {
  qz::trace::called(verbose, __func__);
  if (platform_ptr == nullptr || *platform_ptr == nullptr)
    return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  qz_platform *p = as_platform(*platform_ptr);
  int ignored = QZ_ERROR_NONE;
  if (verbose >= 2) qz_platform_print(verbose, p, &ignored);
  // The nested arrays must go before the sensor block, which holds the only pointers to them.
  for (int i = 0; i < p->sensors_allocated; i++) release_sensor_arrays(verbose, p->sensors[i]);
  int status = QZ_SUCCESS;
  if (p->sensors != nullptr) {
    void *block = p->sensors;
    status = QZ_FREED(verbose, &block, error);
    p->sensors = nullptr;
  }
  const int last = QZ_FREED(verbose, platform_ptr, error);
  // Keeps the status of the first release unless it succeeded, so a failure there is not hidden by
  // a good second one.
  if (status == QZ_SUCCESS) status = last;
  *platform_ptr = nullptr;
  qz::trace::completed(verbose, __func__);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" const char *qz_platform_type(int type) {
  // The size is cast to int so that a negative code compares as negative and falls back to entry
  // 0.
  if (type < 0 || type >= static_cast<int>(kPlatformTypeNames.size())) return kPlatformTypeNames[0];
  return kPlatformTypeNames[static_cast<size_t>(type)];
}

namespace {

// One "dbg2       <label>: <value>" line, the value starting in a fixed column.
void line(const char *label, const char *value) {
  std::fprintf(stderr, "dbg2       %-52s %s\n", label, value);
}

void print_int(const char *label, int v) {
  char value[32];
  std::snprintf(value, sizeof value, "%d", v);
  line(label, value);
}

// A very large value can need more than 63 characters in %f, in which case snprintf cuts it.
void print_double(const char *label, double v) {
  char value[64];
  std::snprintf(value, sizeof value, "%f", v);
  line(label, value);
}

}  // namespace

// Also called from done and qz_platform_deall, so it writes no trace lines of its own and does
// nothing below verbose 2. It must not change the model.
extern "C" int qz_platform_print(int verbose, void *platform_ptr, int *error) try {
  const qz_platform *p = as_platform(platform_ptr);
  if (p == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  if (verbose < 2) return QZ_SUCCESS;

  char label[160];
  // Builds a label and adds the colon. Each call overwrites the one shared buffer, so the returned
  // text must be used before the next call. The strncat bound is the space left, less the
  // terminator.
  auto name = [&label](const char *fmt, auto... args) -> const char * {
    std::snprintf(label, sizeof label, fmt, args...);
    std::strncat(label, ":", sizeof label - std::strlen(label) - 1);
    return label;
  };
  std::fprintf(stderr, "\ndbg2  Platform model:\n");
  std::fprintf(stderr, "dbg2       %-52s %p\n", "platform:", platform_ptr);
  print_int(name("platform->type"), p->type);
  line(name("platform->name"), p->name);
  line(name("platform->organization"), p->organization);
  line(name("platform->documentation_url"), p->documentation_url);
  print_double(name("platform->start_time_d"), p->start_time_d);
  for (int k = 0; k < 7; k++) print_int(name("platform->start_time_i[%d]", k), p->start_time_i[k]);
  print_double(name("platform->end_time_d"), p->end_time_d);
  for (int k = 0; k < 7; k++) print_int(name("platform->end_time_i[%d]", k), p->end_time_i[k]);
  for (const auto &s : kSources) {
    char key[64];
    std::snprintf(key, sizeof key, "platform->%s", s.key);
    // Skips the 10 characters of "platform->" and lowers the rest, so SOURCE_DEPTH1 prints as
    // platform->source_depth1, the field's own name.
    for (char *c = key + 10; *c != '\0'; c++) *c = static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    print_int(name("%s", key), p->*s.field);
  }
  print_int(name("platform->num_sensors"), p->num_sensors);
  print_int(name("platform->sensors_allocated"), p->sensors_allocated);
  // The smaller of the two sizes keeps the loop inside the array even if a count is out of step
  // with its storage. Offsets and latencies below are bounded the same way.
  const int nsensors = p->sensors == nullptr ? 0 : std::min(p->num_sensors, p->sensors_allocated);
  for (int i = 0; i < nsensors; i++) {
    const qz_sensor &s = p->sensors[i];
    print_int(name("platform->sensors[%2d].type", i), s.type);
    line(name("platform->sensors[%2d].model", i), s.model);
    line(name("platform->sensors[%2d].manufacturer", i), s.manufacturer);
    line(name("platform->sensors[%2d].serialnumber", i), s.serialnumber);
    print_int(name("platform->sensors[%2d].capability1", i), s.capability1);
    print_int(name("platform->sensors[%2d].capability2", i), s.capability2);
    print_int(name("platform->sensors[%2d].num_offsets", i), s.num_offsets);
    print_int(name("platform->sensors[%2d].offsets_allocated", i), s.offsets_allocated);
    const int noffsets = s.offsets == nullptr ? 0 : std::min(s.num_offsets, s.offsets_allocated);
    for (int j = 0; j < noffsets; j++) {
      const qz_sensor_offset &o = s.offsets[j];
      print_int(name("platform->sensors[%2d].offsets[%d].position_offset_mode", i, j), o.position_offset_mode);
      print_double(name("platform->sensors[%2d].offsets[%d].position_offset_x", i, j), o.position_offset_x);
      print_double(name("platform->sensors[%2d].offsets[%d].position_offset_y", i, j), o.position_offset_y);
      print_double(name("platform->sensors[%2d].offsets[%d].position_offset_z", i, j), o.position_offset_z);
      print_int(name("platform->sensors[%2d].offsets[%d].attitude_offset_mode", i, j), o.attitude_offset_mode);
      print_double(name("platform->sensors[%2d].offsets[%d].attitude_offset_heading", i, j), o.attitude_offset_heading);
      print_double(name("platform->sensors[%2d].offsets[%d].attitude_offset_roll", i, j), o.attitude_offset_roll);
      print_double(name("platform->sensors[%2d].offsets[%d].attitude_offset_pitch", i, j), o.attitude_offset_pitch);
    }
    print_int(name("platform->sensors[%2d].time_latency_mode", i), s.time_latency_mode);
    print_double(name("platform->sensors[%2d].time_latency_static", i), s.time_latency_static);
    print_int(name("platform->sensors[%2d].num_time_latency", i), s.num_time_latency);
    print_int(name("platform->sensors[%2d].latency_allocated", i), s.latency_allocated);
    // Each printed line pairs a time with a value, so both arrays must exist.
    const bool table = s.time_latency_time_d != nullptr && s.time_latency_value != nullptr;
    const int nlatency = table ? std::min(s.num_time_latency, s.latency_allocated) : 0;
    for (int k = 0; k < nlatency; k++) {
      char value[96];
      std::snprintf(value, sizeof value, "%f %f", s.time_latency_time_d[k], s.time_latency_value[k]);
      line(name("platform->sensors[%2d].time_latency[%d]", i, k), value);
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
