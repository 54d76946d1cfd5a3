// HYSWEEP system module: record access to the store of HSX files, the
// platform model built from the file header, and store copies.

#include "sonarcore/formats/hysweep/qzsys_hysweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hysweep/qzsys_hysweep_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::hysweep::kBeamArrays;

// Takes untyped pointers because alloc traces the address of the caller's pointer while other
// entry points trace the store itself. The addresses are printed from verbosity 2 on.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// The extract and insert calls treat these three kinds alike: their position lives in POS_x and
// POS_y, not in the RMB fields of a ping.
bool is_nav_kind(int kind) {
  return kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2;
}

// Takes the address of a pointer, untyped so that double, int and char arrays share one path. A
// null pointer is skipped, and the error of the free goes to a local so that cleanup does not
// touch the caller's error code.
void release(int verbose, void *ptr_address) {
  auto **p = static_cast<void **>(ptr_address);
  int ignore = 0;
  if (*p != nullptr) QZ_FREED(verbose, p, &ignore);
}

// An entry of kBeamArrays names a double member or an int member, so both are tested. The
// allocated count must drop to 0 together with the arrays, since readers compare it with
// RMB_num_beams before they index. RMB_num_beams itself is left to the caller.
void release_beams(int verbose, qzsys_hysweep &s) {
  for (const auto &a : kBeamArrays) {
    if (a.real != nullptr) release(verbose, &(s.*a.real));
    if (a.whole != nullptr) release(verbose, &(s.*a.whole));
  }
  s.RMB_num_beams_alloc = 0;
}

// The four work arrays share one length, ss_work_alloc, so they are freed together. With that
// length at 0, makess allocates them again for the next ping that has beams.
void release_work(int verbose, qzsys_hysweep &s) {
  release(verbose, &s.ss_work_depths);
  release(verbose, &s.ss_work_ttimes);
  release(verbose, &s.ss_work_acrosstrack);
  release(verbose, &s.ss_work_alongtrack);
  s.ss_work_alloc = 0;
}

// Speed (km/h) from the navigation list at time_d, 0 when it is empty.
double list_speed(int verbose, qz_io_descriptor &d, double time_d, double heading) {
  // An empty list is answered before the interpolator is called. Its position and error are
  // dropped here; only the speed is wanted.
  if (d.nfix <= 0) return 0.0;
  double lon = 0, lat = 0, speed = 0;
  int e = 0;
  qz_navint_interp(verbose, &d, time_d, heading, 0.0, &lon, &lat, &speed, &e);
  return speed;
}

// A position of the navigation list (geographic) in the file's projection,
// which is how the slots hand positions to the framework.
void to_file_position(int verbose, const qz_io_descriptor &d, double *lon, double *lat) {
  // Needs both the flag and a projection handle; otherwise the position stays geographic. The
  // inputs are passed by value, so the results can go back into the same two variables.
  if (d.projection_active && d.pjptr != nullptr) {
    int e = 0;
    qz_proj_forward(verbose, d.pjptr, *lon, *lat, lon, lat, &e);
  }
}

// A position given to insert as longitude and latitude: through the
// inverse projection when one is in force, else as it is.
void geographic(int verbose, const qz_io_descriptor &d, double x, double y, double *lon, double *lat) {
  // The counterpart of to_file_position, with the same two conditions, so a position is converted
  // on the way in exactly when it would be on the way out.
  if (d.projection_active && d.pjptr != nullptr) {
    int e = 0;
    qz_proj_inverse(verbose, d.pjptr, x, y, lon, lat, &e);
  } else {
    *lon = x;
    *lat = y;
  }
}

// A store filled from an HSX file has its survey date.
bool from_hsx(const qzsys_hysweep &s) {
  // qzsys_hysweep_alloc clears the store, so a new one answers false until a date is set. insert
  // uses this to decide whether the beam count may be changed.
  return s.TND_survey_time_i[0] != 0;
}

// Converting a double outside the int range is undefined in C++, so the range is tested before the
// cast. In range the fraction is dropped: 3.9 gives 3 and -3.9 gives -3.
int truncate_amplitude(double v) {
  // The negated comparison is also true for NaN, which v != v then sends to 0; everything else
  // that lands here becomes INT32_MIN.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483648.0)) return INT32_MAX;
  return static_cast<int>(v);
}

// Copies an array of the source at the source's allocated length into the
// copy's own array.
template <class T>
int copy_array(int verbose, T *const &from, int from_alloc, T *&to, int *error) {
  // Whatever `to` holds is freed first, so it must be null or an array of the copy's own, not a
  // pointer shared with the source.
  release(verbose, &to);
  if (from == nullptr || from_alloc <= 0) return QZ_SUCCESS;
  // Uses the allocated length, not the used count, so that the allocation counts copied with the
  // struct stay true for the new array. Widening before the product keeps it out of int
  // arithmetic.
  const size_t size = static_cast<size_t>(from_alloc) * sizeof(T);
  if (QZ_MALLOCD(verbose, size, &to, error) != QZ_SUCCESS) return QZ_FAILURE;
  std::memcpy(to, from, size);
  return QZ_SUCCESS;
}

// The flags of n beams: the file's own, else from the quality where the file
// gives one, else none.
void beam_flags(const qzsys_hysweep &s, int n, char *__restrict flag) {
  // The __restrict pointers promise that flag does not overlap the store's arrays; callers must
  // keep to that.
  const int b = s.RMB_beam_data_available;
  if (b & QZSYS_HYSWEEP_BEAM_FLAG) {
    const int *__restrict from = s.RMB_flag;
    // Keeps the low byte. insert stores a flag as a signed char widened to int, so a byte 0xff is
    // held as -1 and comes back as 0xff.
    for (int i = 0; i < n; i++) flag[i] = static_cast<char>(from[i] & 0xff);
  } else if (b & QZSYS_HYSWEEP_BEAM_QUALITY) {
    const int *__restrict quality = s.RMB_quality;
    const int high = s.HSP_high_beam_quality;
    // The threshold itself passes: with a high quality of 3, a beam of quality 2 is flagged as
    // filtered and one of quality 3 gets 0.
    for (int i = 0; i < n; i++) flag[i] = quality[i] < high ? static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_FILTER) : 0;
  } else if (n > 0) {
    std::memset(flag, 0, static_cast<size_t>(n));
  }
}

}  // namespace

namespace qz::hysweep {

// Brings all beam arrays to the same length n, keeping their contents and clearing the new part.
// It does not shrink them, and it leaves RMB_num_beams to the caller unless it fails. On failure
// the ping's beam data is lost.
int grow_beams(int verbose, qzsys_hysweep &s, int n, int *error) {
  if (n <= s.RMB_num_beams_alloc) return QZ_SUCCESS;
  const int old = s.RMB_num_beams_alloc;
  int status = QZ_SUCCESS;
  for (const auto &a : kBeamArrays) {
    if (status != QZ_SUCCESS) break;
    if (a.real != nullptr) {
      status = QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(double), &(s.*a.real), error);
      // Only the tail is cleared: growing from 100 to 160 beams zeroes elements 100 to 159. With
      // old at 0 this clears the whole array.
      if (status == QZ_SUCCESS) std::memset(s.*a.real + old, 0, static_cast<size_t>(n - old) * sizeof(double));
    } else {
      status = QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(int), &(s.*a.whole), error);
      if (status == QZ_SUCCESS) std::memset(s.*a.whole + old, 0, static_cast<size_t>(n - old) * sizeof(int));
    }
  }
  // The shared count changes only once every array has the new length, so it cannot promise
  // elements that one of them lacks.
  if (status == QZ_SUCCESS) {
    s.RMB_num_beams_alloc = n;
    return QZ_SUCCESS;
  }
  // A failure part way leaves arrays of different lengths under one count. Dropping them all and
  // setting the beam count to 0 makes the ping empty but consistent.
  release_beams(verbose, s);
  s.RMB_num_beams = 0;
  *error = QZ_ERROR_NO_MEMORY;
  return QZ_FAILURE;
}

// Unlike grow_beams, this leaves the new elements uninitialised, so the caller must write them
// before reading. On failure the array is freed and its length set to 0.
int grow_ints(int verbose, int **array, int *alloc, int n, int *error) {
  if (n <= *alloc) return QZ_SUCCESS;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(int), array, error) != QZ_SUCCESS) {
    release(verbose, array);
    *alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  *alloc = n;
  return QZ_SUCCESS;
}

// The length is asked for as a long but kept as an int, hence the limit test. A request above it
// fails with the buffer still intact, while a failed reallocation frees the buffer.
int grow_text(int verbose, char **buffer, int *alloc, long n, int *error) {
  if (n <= *alloc) return QZ_SUCCESS;
  if (n > INT32_MAX) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  if (QZ_REALLOCD(verbose, static_cast<size_t>(n), buffer, error) != QZ_SUCCESS) {
    release(verbose, buffer);
    *alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  *alloc = static_cast<int>(n);
  return QZ_SUCCESS;
}

}  // namespace qz::hysweep

extern "C" {

// Gives C callers the same ping test that extract, insert and makess apply, as 1 or 0.
int qzsys_hysweep_ping_match(int record_ping, int rmb_ping) {
  return qz::hysweep::ping_match(record_ping, rmb_ping) ? 1 : 0;
}

int qzsys_hysweep_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  // The caller's pointer was set to null just before, so it does not keep an old value if the
  // allocation fails.
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_hysweep), store_ptr, error);
  if (status == QZ_SUCCESS) {
    // The zeros are what make an empty store valid: null arrays, allocation counts of 0 that the
    // grow functions start from, and no survey date for from_hsx.
    std::memset(*store_ptr, 0, sizeof(qzsys_hysweep));
    static_cast<qzsys_hysweep *>(*store_ptr)->INF_sound_velocity = 1500.0;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handlers that the function try block requires, so that exceptions are caught at
// this C interface. The other entry points end the same way.
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_deall";
  // Both a null argument and a pointer to null are accepted, here and in the test below; freeing
  // nothing counts as success.
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_hysweep *>(*store_ptr);
    // The store owns these arrays and holds the only pointers used here to reach them, so they go
    // before the store itself.
    release_beams(verbose, s);
    release_work(verbose, s);
    release(verbose, &s.RSS_port);
    release(verbose, &s.RSS_starboard);
    release(verbose, &s.readline_buffer);
    release(verbose, &s.writeline_buffer);
    // s refers to freed memory from here on. This is the one free whose status and error reach the
    // caller.
    status = QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Beam and amplitude counts are one number, as extract fills one amplitude per beam; kinds other
  // than survey data give 0.
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? s.RMB_num_beams : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_pingnumber";
  qz::trace::called(verbose, kName);
  // There is no store argument: the number comes from the descriptor's own store, which must be
  // set before this is called.
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  *pingnumber = static_cast<unsigned int>(static_cast<const qzsys_hysweep *>(d.own_store)->RMB_ping_number);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_sonartype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Sonar type by HYSWEEP sonar id: ranges of ids, first match wins.
  struct Range {
    int first, last, type;
  };
  // The ranges are inclusive and cover ids 1 to 72 without gap or overlap, so their order does not
  // change the result. Id 28, for example, falls between {22, 27} and {29, 48} and finds its own
  // entry, type 4. Ids below 1 or above 72 keep type 0. A new entry that overlaps must stand
  // before the one it overrides.
  static constexpr Range kTypes[] = {
      {1, 1, 2},   {22, 27, 2}, {29, 48, 2}, {53, 56, 2}, {58, 60, 2}, {62, 63, 2}, {65, 68, 2}, {70, 72, 2},
      {2, 3, 4},   {11, 11, 4}, {18, 18, 4}, {28, 28, 4}, {49, 49, 4}, {61, 61, 4}, {5, 10, 3},  {14, 17, 3},
      {50, 52, 3}, {57, 57, 3}, {69, 69, 3}, {4, 4, 1},   {12, 13, 1}, {19, 21, 1}, {64, 64, 1},
  };
  const int id = static_cast<const qzsys_hysweep *>(store_ptr)->HSP_sonar_id;
  *sonartype = 0;
  for (const Range &r : kTypes)
    if (id >= r.first && id <= r.last) {
      *sonartype = r.type;
      break;
    }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_sidescantype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *ss_type = static_cast<const qzsys_hysweep *>(store_ptr)->HSP_sonar_id == 29 ? 1 : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                                   int *error) try {
  constexpr const char *kName = "qzsys_hysweep_extract_platform";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A platform passed in is kept and added to; one is created only when the caller's pointer is
  // null, and it is handed back through that pointer.
  if (*platform_ptr == nullptr) status = qz_platform_init(verbose, platform_ptr, error);
  if (*platform_ptr == nullptr) {
    std::fprintf(stderr, "\nUnable to initialize platform offset structure\n");
    *error = QZ_ERROR_OPEN_FAIL;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  auto &p = *static_cast<qz_platform *>(*platform_ptr);
  std::snprintf(p.name, sizeof(p.name), "%s", s.INF_boat);
  std::snprintf(p.organization, sizeof(p.organization), "%s", s.INF_surveyor);

  // Sets a source and the first of its three numbered slots still free.
  auto source = [](int &main, int &s1, int &s2, int &s3, int sensor) {
    // main is overwritten on each call, so the last device wins there, while the numbered slots
    // fill in device order. A slot is free while negative. Sensors 0, 2, 3 and 5 give main 5 and
    // slots 0, 2 and 3; the fourth changes main alone.
    main = sensor;
    for (int *slot : {&s1, &s2, &s3})
      if (*slot < 0) {
        *slot = sensor;
        break;
      }
  };
  auto position = [&](int k) {
    source(p.source_position, p.source_position1, p.source_position2, p.source_position3, k);
  };
  auto depth = [&](int k) { source(p.source_depth, p.source_depth1, p.source_depth2, p.source_depth3, k); };
  auto heading = [&](int k) { source(p.source_heading, p.source_heading1, p.source_heading2, p.source_heading3, k); };
  auto rollpitch = [&](int k) {
    source(p.source_rollpitch, p.source_rollpitch1, p.source_rollpitch2, p.source_rollpitch3, k);
  };
  auto heave = [&](int k) { source(p.source_heave, p.source_heave1, p.source_heave2, p.source_heave3, k); };

  // The count comes from the file header, so it is limited to the size of the fixed devices array.
  const int ndev = s.num_devices < QZSYS_HYSWEEP_DEVICE_MAX ? s.num_devices : QZSYS_HYSWEEP_DEVICE_MAX;
  int last_multibeam = -1;
  for (int dev = 0; dev < ndev; dev++) {
    const qzsys_hysweep_device &v = s.devices[dev];
    // Read before the sensor is added, as the index the new sensor is to take. The sources set
    // below and the later offset calls all refer to it.
    const int k = p.num_sensors;
    const int c = v.DV2_device_capability;
    int sonar_type = -1, capability2 = 0;
    // The order decides for devices with several sonar abilities: one with both multibeam and
    // sidescan is typed as multibeam and gets the combined capability value, so the sidescan
    // branch sees devices without either multi-beam ability.
    if (c & QZSYS_HYSWEEP_CAP_MULTIBEAM) {
      sonar_type = QZ_SENSOR_SONAR_MULTIBEAM;
      capability2 = (c & QZSYS_HYSWEEP_CAP_SIDESCAN) ? 0x10008 : 8;
      last_multibeam = k;
    } else if (c & QZSYS_HYSWEEP_CAP_MULTITRANSDUCER) {
      sonar_type = QZ_SENSOR_SONAR_MULTIECHOSOUNDER;
      capability2 = 1;
    } else if (c & QZSYS_HYSWEEP_CAP_SIDESCAN) {
      sonar_type = QZ_SENSOR_SONAR_SIDESCAN;
      capability2 = 0x2000;
    } else if (c & QZSYS_HYSWEEP_CAP_ECHOSOUNDER) {
      sonar_type = QZ_SENSOR_SONAR_ECHOSOUNDER;
      capability2 = 1;
    }
    // Tested apart from the sonar type, so a multibeam that also records sidescan becomes a source
    // of both bathymetry and backscatter.
    if (c & (QZSYS_HYSWEEP_CAP_MULTIBEAM | QZSYS_HYSWEEP_CAP_MULTITRANSDUCER | QZSYS_HYSWEEP_CAP_ECHOSOUNDER))
      source(p.source_bathymetry, p.source_bathymetry1, p.source_bathymetry2, p.source_bathymetry3, k);
    if (c & QZSYS_HYSWEEP_CAP_SIDESCAN)
      source(p.source_backscatter, p.source_backscatter1, p.source_backscatter2, p.source_backscatter3, k);

    int nav_type = -1, capability1 = 0;
    // The combined masks are compared with == because all their bits must be set. The widest must
    // come first: a device with all of 0x224 also satisfies 0x220 and 0x24, and an earlier match
    // there would lose some of its sources. Depth and heave are claimed in this branch alone.
    if ((c & 0x224) == 0x224) {
      nav_type = QZ_SENSOR_INS;
      capability1 = 193;
      position(k);
      depth(k);
      heading(k);
      rollpitch(k);
      heave(k);
    } else if ((c & 0x220) == 0x220) {
      nav_type = QZ_SENSOR_IMU;
      capability1 = 192;
      heading(k);
      rollpitch(k);
    } else if ((c & 0x24) == 0x24) {
      nav_type = QZ_SENSOR_POSITION;
      capability1 = 129;
      position(k);
      heading(k);
    } else if (c & QZSYS_HYSWEEP_CAP_ATTITUDE) {
      nav_type = QZ_SENSOR_VRU;
      capability1 = 64;
      rollpitch(k);
    } else if (c & QZSYS_HYSWEEP_CAP_HEADING) {
      nav_type = QZ_SENSOR_COMPASS;
      capability1 = 128;
      heading(k);
    } else if (c & QZSYS_HYSWEEP_CAP_POSITION) {
      nav_type = QZ_SENSOR_POSITION;
      capability1 = 1;
      position(k);
    }
    // Navigation outranks sonar in the type of a device that has both. Its sonar side is not lost,
    // because capability2 is still passed with the sensor.
    const int type = nav_type >= 0 ? nav_type : sonar_type >= 0 ? sonar_type : QZ_SENSOR_UNKNOWN;
    const int noffsets = v.num_offsets < QZSYS_HYSWEEP_OFFSET_MAX ? v.num_offsets : QZSYS_HYSWEEP_OFFSET_MAX;
    status = qz_platform_add_sensor(verbose, &p, type, v.DEV_device_name, nullptr, nullptr, capability1, capability2,
                                    noffsets, 0, error);
    if (status != QZ_SUCCESS) continue;
    // Stops at the first offset that cannot be set. j numbers the offsets within sensor k.
    for (int j = 0; j < noffsets && status == QZ_SUCCESS; j++) {
      const qzsys_hysweep_offset &o = v.offsets[j];
      // Roll changes sign on its way into the platform, as it does in extract_nav; yaw and pitch
      // are passed as stored.
      status =
          qz_platform_set_sensor_offset(verbose, &p, k, j, QZ_SENSOR_POSITION_OFFSET_STATIC, o.OF2_offset_starboard,
                                        o.OF2_offset_forward, o.OF2_offset_vertical, QZ_SENSOR_ATTITUDE_OFFSET_STATIC,
                                        o.OF2_offset_yaw, -o.OF2_offset_roll, o.OF2_offset_pitch, error);
    }
    // A sensor has one latency, taken from its first offset entry. A time of 0 sets none, and an
    // earlier offset failure skips this step.
    if (status == QZ_SUCCESS && noffsets > 0 && v.offsets[0].OF2_offset_time != 0.0)
      status = qz_platform_set_sensor_timelatency(verbose, &p, k, QZ_SENSOR_TIME_LATENCY_STATIC,
                                                  v.offsets[0].OF2_offset_time, 0, nullptr, nullptr, error);
  }
  // The primary navigation device takes over the main sources for what it can measure, replacing
  // the last-device choice made in the loop. The numbered slots keep their values. A negative
  // index, or one past the devices walked, changes nothing.
  const int n = s.primary_nav_device;
  if (n >= 0 && n < ndev) {
    const int c = s.devices[n].DV2_device_capability;
    if (c & QZSYS_HYSWEEP_CAP_POSITION) p.source_position = n;
    if (c & QZSYS_HYSWEEP_CAP_HEADING) p.source_heading = n;
    if (c & QZSYS_HYSWEEP_CAP_ATTITUDE) p.source_rollpitch = p.source_heave = n;
  }
  // Bathymetry goes back to a multibeam if there is one. With a multibeam as sensor 1 and an
  // echosounder as sensor 3, the loop leaves 3 as the main source and this restores 1.
  if (last_multibeam >= 0) p.source_bathymetry = last_multibeam;
  // The print gets its own error variable so that its result cannot cover an earlier failure; it
  // is returned only if all was well before.
  int perror = QZ_ERROR_NONE;
  const int pstatus = qz_platform_print(verbose, &p, &perror);
  if (status == QZ_SUCCESS) {
    status = pstatus;
    *error = perror;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  // Time and kind are filled before the kinds part ways, so the caller gets them for comments and
  // other records too.
  for (int i = 0; i < 7; i++) time_i[i] = s.time_i[i];
  *time_d = s.time_d;
  *error = QZ_ERROR_NONE;
  // A ping carries its own interpolated position and heading; only the speed comes from the
  // navigation list. The position is returned as stored, in the form insert was given.
  if (s.kind == QZ_DATA_DATA) {
    *heading = s.RMB_interp_heading;
    *speed = list_speed(verbose, d, s.time_d, s.RMB_interp_heading);
    *navlon = s.RMB_interp_x;
    *navlat = s.RMB_interp_y;
    // A negative count is taken as 0, since n is used as a length for the copies below.
    const int n = s.RMB_num_beams > 0 ? s.RMB_num_beams : 0;
    *nbath = *namp = n;
    // If the arrays are missing or shorter than the count, the beams are still reported, but with
    // zeros in place of data.
    const bool arrays = s.RMB_num_beams_alloc >= n && s.RMB_depth != nullptr;
    // Whole arrays at a time, the counts held locally: through the char
    // flags every count and value would be read again for each beam.
    if (!arrays) {
      for (double *a : {bath, bathacrosstrack, bathalongtrack, amp}) std::fill_n(a, n, 0.0);
      if (n > 0) std::memset(beamflag, 0, static_cast<size_t>(n));
    } else {
      std::copy_n(s.RMB_depth, n, bath);
      std::copy_n(s.RMB_acrosstrack, n, bathacrosstrack);
      std::copy_n(s.RMB_alongtrack, n, bathalongtrack);
      for (int i = 0; i < n; i++) amp[i] = s.RMB_intensity[i];
      beam_flags(s, n, beamflag);
    }
    *nss = 0;
    // The store can still hold the sidescan of another ping, so the pixels are handed out only
    // when their ping number matches; otherwise nss stays 0.
    if (s.MSS_num_pixels > 0 && qz::hysweep::ping_match(s.MSS_ping_number, s.RMB_ping_number)) {
      const int np = s.MSS_num_pixels < QZSYS_HYSWEEP_MSS_MAX ? s.MSS_num_pixels : QZSYS_HYSWEEP_MSS_MAX;
      *nss = np;
      std::copy_n(s.MSS_ss, np, ss);
      std::copy_n(s.MSS_ss_across, np, ssacrosstrack);
      std::copy_n(s.MSS_ss_along, np, ssalongtrack);
    }
  } else if (is_nav_kind(s.kind)) {
    // Without a heading list *heading keeps the value the caller put there, and that value also
    // goes into the speed interpolation. The caller should therefore set it beforehand.
    if (d.nheading > 0) {
      int e = 0;
      qz_hedint_interp(verbose, &d, s.time_d, heading, &e);
    }
    *speed = list_speed(verbose, d, s.time_d, *heading);
    *navlon = s.POS_x;
    *navlat = s.POS_y;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The caller's buffer must hold QZ_COMMENT_MAXLINE characters; a longer text is cut and still
    // terminated.
    std::snprintf(comment, QZ_COMMENT_MAXLINE, "%s", s.COM_comment);
    *nbath = *namp = *nss = 0;
  } else {
    *nbath = *namp = *nss = 0;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                         double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                         int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)speed;
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hysweep *>(store_ptr);
  // The kind given becomes the store's kind, whereas insert_nav goes by the kind the store already
  // has.
  s.kind = kind;
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    s.RMB_interp_x = navlon;
    s.RMB_interp_y = navlat;
    // The position is kept in two forms, as given and as longitude and latitude. They must change
    // together or they would describe different places. The speed argument is not stored; extract
    // interpolates it.
    geographic(verbose, d, navlon, navlat, &s.RMB_interp_lon, &s.RMB_interp_lat);
    s.RMB_interp_heading = heading;
    // A store not read from an HSX file takes the beams it is given.
    if (!from_hsx(s) && nbath > 0 && nbath != s.RMB_num_beams &&
        qz::hysweep::grow_beams(verbose, s, nbath, error) == QZ_SUCCESS) {
      // Set only after the arrays have grown to hold the count. The availability bits must then
      // describe the inserted data, because beam_flags and ttimes choose their source by them.
      // Amplitudes are announced only if there is one for each beam.
      s.RMB_num_beams = nbath;
      s.RMB_beam_data_available = QZSYS_HYSWEEP_BEAM_DEPTH | QZSYS_HYSWEEP_BEAM_ALONGTRACK |
                                  QZSYS_HYSWEEP_BEAM_ACROSSTRACK | QZSYS_HYSWEEP_BEAM_FLAG |
                                  (namp == nbath ? QZSYS_HYSWEEP_BEAM_INTENSITY : 0);
    }
    // Read again here, as the block above may just have changed it. A store that kept its own
    // count takes beams only when the caller's count agrees.
    const int n = s.RMB_num_beams;
    if (nbath == n && n > 0) {
      // The count can stand without arrays behind it, so their length is ensured before the
      // writes.
      status = qz::hysweep::grow_beams(verbose, s, n, error);
      if (status == QZ_SUCCESS)
        for (int i = 0; i < n; i++) {
          s.RMB_depth[i] = bath[i];
          s.RMB_acrosstrack[i] = bathacrosstrack[i];
          s.RMB_alongtrack[i] = bathalongtrack[i];
          // Going through signed char gives the same int whether plain char is signed or not;
          // beam_flags later returns the low byte unchanged.
          s.RMB_flag[i] = static_cast<signed char>(beamflag[i]);
        }
    }
    // Matched on its own count, so amplitudes can be updated even when the bathymetry count did
    // not agree. A failed growth above skips this.
    if (status == QZ_SUCCESS && namp == n && n > 0) {
      status = qz::hysweep::grow_beams(verbose, s, n, error);
      if (status == QZ_SUCCESS)
        for (int i = 0; i < n; i++) s.RMB_intensity[i] = truncate_amplitude(amp[i]);
    }
    // Replaces existing pixels and does not add any: the count must equal the stored one, and the
    // stored sidescan must belong to the ping in the store.
    if (nss == s.MSS_num_pixels && nss > 0 && nss <= QZSYS_HYSWEEP_MSS_MAX &&
        qz::hysweep::ping_match(s.MSS_ping_number, s.RMB_ping_number))
      for (int j = 0; j < nss; j++) {
        s.MSS_ss[j] = ss[j];
        s.MSS_ss_across[j] = ssacrosstrack[j];
        s.MSS_ss_along[j] = ssalongtrack[j];
      }
  } else if (kind == QZ_DATA_COMMENT) {
    // A null comment is stored as an empty one, and a long text is cut to the field.
    std::snprintf(s.COM_comment, sizeof(s.COM_comment), "%s", comment != nullptr ? comment : "");
  } else if (is_nav_kind(kind)) {
    // Heading is not stored for navigation records; extract interpolates it from the heading list
    // at this time, so time_d must be right.
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    s.POS_x = navlon;
    s.POS_y = navlat;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  for (int i = 0; i < 7; i++) time_i[i] = s.time_i[i];
  *time_d = s.time_d;
  *error = QZ_ERROR_NONE;
  int e = 0;
  // Replaces the draft with the listed sonar depth and sets heave to 0 with it, so it has to run
  // after the heave has been filled. Without a depth list both values stay as they are.
  auto draft_from_list = [&]() {
    if (d.nsonardepth > 0) {
      qz_depint_interp(verbose, &d, s.time_d, draft, &e);
      *heave = 0.0;
    }
  };
  int status = QZ_SUCCESS;
  // Everything but the speed comes from the ping itself. Stored roll has the opposite sign to the
  // one handed out: a stored 2.5 is returned as -2.5, and insert_nav turns it back.
  if (s.kind == QZ_DATA_DATA) {
    *heading = s.RMB_interp_heading;
    *speed = list_speed(verbose, d, s.time_d, s.RMB_interp_heading);
    *navlon = s.RMB_interp_x;
    *navlat = s.RMB_interp_y;
    *draft = s.RMB_interp_sonardepth;
    *roll = -s.RMB_interp_roll;
    *pitch = s.RMB_interp_pitch;
    *heave = s.RMB_interp_heave;
  } else if (is_nav_kind(s.kind)) {
    // Heading comes first because the speed interpolation below takes it as input.
    if (d.nheading > 0) qz_hedint_interp(verbose, &d, s.time_d, heading, &e);
    *speed = list_speed(verbose, d, s.time_d, *heading);
    *navlon = s.POS_x;
    *navlat = s.POS_y;
    // Roll from the attitude list is used as it comes, without the sign change applied to roll
    // held in the store.
    if (d.nattitude > 0) qz_attint_interp(verbose, &d, s.time_d, heave, roll, pitch, &e);
    draft_from_list();
  } else if (s.kind == QZ_DATA_ATTITUDE || (s.kind >= 56 && s.kind <= 58)) {
    if (d.nheading > 0) qz_hedint_interp(verbose, &d, s.time_d, heading, &e);
    if (d.nfix > 0) {
      qz_navint_interp(verbose, &d, s.time_d, *heading, 0.0, navlon, navlat, speed, &e);
      // The list is geographic, so its position is projected here; the POS_x and POS_y of the
      // branch above are handed out as stored.
      to_file_position(verbose, d, navlon, navlat);
    }
    *roll = -s.HCP_roll;
    *pitch = s.HCP_pitch;
    *heave = s.HCP_heave;
    draft_from_list();
  } else {
    *error = qz::not_survey_error(s.kind);
    // Other kinds fail, but kind and time have been filled by then, so the caller can tell which
    // record it was.
    status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)speed;
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hysweep *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Goes by the kind already in the store; a record that is neither a ping nor navigation is left
  // alone and the call still succeeds.
  if (s.kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    s.RMB_interp_x = navlon;
    s.RMB_interp_y = navlat;
    geographic(verbose, d, navlon, navlat, &s.RMB_interp_lon, &s.RMB_interp_lat);
    // Undoes the sign change of extract_nav, so that extracting and inserting again leaves the
    // stored roll as it was.
    s.RMB_interp_roll = -roll;
    s.RMB_interp_heading = heading;
    s.RMB_interp_sonardepth = draft;
    s.RMB_interp_heave = heave;
    s.RMB_interp_pitch = pitch;
  } else if (is_nav_kind(s.kind)) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    s.POS_x = navlon;
    s.POS_y = navlat;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  *transducer_depth = s.RMB_interp_sonardepth + s.RMB_interp_heave;
  // A listed altitude is preferred. Otherwise it is estimated from the unflagged beam closest to
  // the centre line, as that beam's depth less the transducer depth.
  if (d.naltitude > 0) {
    int e = 0;
    qz_altint_interp(verbose, &d, s.time_d, altitude, &e);
  } else {
    // The starting value is also a limit: a beam this far out or farther is not chosen.
    double best = 999999.9;
    int nadir = -1;
    // With arrays shorter than the beam count no beam is looked at, and the altitude becomes 0.
    const int n = s.RMB_num_beams_alloc >= s.RMB_num_beams ? s.RMB_num_beams : 0;
    // The comparison is strict, so the first of equally near beams wins and a NaN is passed over.
    // Unflagged beams at -12, 3 and 3 select the second; if its depth is 50 and the transducer
    // depth 1.7, the altitude is 48.3.
    for (int i = 0; i < n; i++)
      if (s.RMB_flag[i] == 0 && std::fabs(s.RMB_acrosstrack[i]) < best) {
        best = std::fabs(s.RMB_acrosstrack[i]);
        nadir = i;
      }
    *altitude = nadir >= 0 ? s.RMB_depth[nadir] - *transducer_depth : 0.0;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  // Beams are reported only if the arrays cover the whole count, since the loop below reads
  // several of them by index.
  const int n = s.RMB_num_beams_alloc >= s.RMB_num_beams && s.RMB_num_beams > 0 ? s.RMB_num_beams : 0;
  *nbeams = n;
  *draft = s.RMB_interp_sonardepth;
  *ssv = s.RMB_sound_velocity;
  const int b = s.RMB_beam_data_available;
  // Single ranges, else the multi-transducer ranges; no sound speed or no
  // ranges give no travel times.
  const double *range = (b & QZSYS_HYSWEEP_BEAM_RANGE)        ? s.RMB_beam_range
                        : (b & QZSYS_HYSWEEP_BEAM_MULTIRANGE) ? s.RMB_multi_range
                                                              : nullptr;
  const bool timed = range != nullptr && s.RMB_sound_velocity != 0.0;
  // Without delays in the file the scale is 0, which makes the along-track offsets 0 too. With
  // them, an offset grows with the speed in GPS_sog and the beam's delay.
  const double delay_scale = (b & QZSYS_HYSWEEP_BEAM_DELAY) ? s.GPS_sog * 0.0005144 : 0.0;
  for (int i = 0; i < n; i++) {
    // The range is one way and the travel time is both ways: a range of 75 at a sound speed of
    // 1500 gives 0.1.
    ttimes[i] = timed ? 2.0 * range[i] / s.RMB_sound_velocity : 0.0;
    angles[i] = s.RMB_takeoff_angle[i];
    // Turns the azimuth into an angle counted the other way from a quarter turn on: 90 becomes 0,
    // and 0 becomes 90.
    angles_forward[i] = 90.0 - s.RMB_azimuth_angle[i];
    angles_null[i] = 0.0;
    // One heave serves all beams of the ping, with its sign changed from the stored one.
    heave[i] = -s.RMB_interp_heave;
    alongtrack_offset[i] = delay_scale * s.RMB_time_delay[i];
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error) try {
  constexpr const char *kName = "qzsys_hysweep_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  *nbeams = s.RMB_num_beams > 0 ? s.RMB_num_beams : 0;
  // No detection type is read from the store: each beam gets 0, so only the beam count matters
  // here and the arrays need not exist.
  for (int i = 0; i < *nbeams; i++) detects[i] = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                        double *pulse_length, double *receive_gain, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_gains";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hysweep *>(store_ptr);
  *kind = s.kind;
  // For a ping the two gains and the pulse length are given as 0; other kinds fail and leave them
  // unset.
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  *transmit_gain = *pulse_length = *receive_gain = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hysweep_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hysweep_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &from = *static_cast<const qzsys_hysweep *>(store_ptr);
  auto &to = *static_cast<qzsys_hysweep *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself must stop here, as the releases below would free the very arrays
  // to be copied.
  if (&from == &to) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  // The copy's own arrays go first; then every field, then fresh arrays.
  release_beams(verbose, to);
  release_work(verbose, to);
  release(verbose, &to.RSS_port);
  release(verbose, &to.RSS_starboard);
  release(verbose, &to.readline_buffer);
  release(verbose, &to.writeline_buffer);
  // Copies the counts and scalars, but also the source's pointers, so for a moment both stores
  // point to the same arrays.
  std::memcpy(&to, &from, sizeof(qzsys_hysweep));
  // The borrowed pointers have to be cleared before any allocation. copy_array frees its target
  // first and would otherwise free the source's arrays, and a failure would leave two owners for
  // one block.
  for (const auto &a : kBeamArrays) {
    if (a.real != nullptr) to.*a.real = nullptr;
    if (a.whole != nullptr) to.*a.whole = nullptr;
  }
  to.RSS_port = to.RSS_starboard = nullptr;
  to.ss_work_depths = to.ss_work_ttimes = to.ss_work_acrosstrack = to.ss_work_alongtrack = nullptr;
  to.readline_buffer = to.writeline_buffer = nullptr;
  // The text buffers are working space and are not copied. With lengths of 0 the copy allocates
  // its own through grow_text when it needs them.
  to.readline_alloc = to.writeline_alloc = 0;
  int status = QZ_SUCCESS;
  // The source's allocated length is used throughout, matching the RMB_num_beams_alloc already
  // copied into the target.
  for (const auto &a : kBeamArrays) {
    if (status != QZ_SUCCESS) break;
    status = a.real != nullptr ? copy_array(verbose, from.*a.real, from.RMB_num_beams_alloc, to.*a.real, error)
                               : copy_array(verbose, from.*a.whole, from.RMB_num_beams_alloc, to.*a.whole, error);
  }
  // Each further step runs only if the ones before it worked, so the first failure ends the
  // copying and reaches the cleanup.
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.RSS_port, from.RSS_port_num_samples_alloc, to.RSS_port, error);
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.RSS_starboard, from.RSS_starboard_num_samples_alloc, to.RSS_starboard, error);
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.ss_work_depths, from.ss_work_alloc, to.ss_work_depths, error);
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.ss_work_ttimes, from.ss_work_alloc, to.ss_work_ttimes, error);
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.ss_work_acrosstrack, from.ss_work_alloc, to.ss_work_acrosstrack, error);
  if (status == QZ_SUCCESS)
    status = copy_array(verbose, from.ss_work_alongtrack, from.ss_work_alloc, to.ss_work_alongtrack, error);
  if (status != QZ_SUCCESS) {
    // Nothing may promise elements the copy does not have.
    release_beams(verbose, to);
    release_work(verbose, to);
    release(verbose, &to.RSS_port);
    release(verbose, &to.RSS_starboard);
    to.RMB_num_beams = to.RSS_port_num_samples = to.RSS_starboard_num_samples = 0;
    to.RSS_port_num_samples_alloc = to.RSS_starboard_num_samples_alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

namespace {

// Sample index of a time in seconds, clamped to 0..limit (the sample count).
int sample_index(double rate, double t, int limit) {
  // The range is tested on the double, before the cast, so a large product cannot overflow the
  // int. The negated test sends NaN and negative times to 0. A rate of 1000 and a time of 0.25
  // give 250, or 200 if there are only 200 samples; that clamped value is one past the last
  // sample.
  const double k = rate * t;
  if (!(k > 0.0)) return 0;
  if (k >= limit) return limit;
  return static_cast<int>(k);
}

// Pixel of an across-track position q in pixel widths: the centre pixel
// plus q truncated toward zero; -1 when off the swath.
int pixel_of(double q, int npixels) {
  // NaN and infinity fail this test as well, and the value is known to fit an int before it is
  // cast.
  if (!(std::fabs(q) < npixels)) return -1;
  // With 2000 pixels, q of -3.7 gives 1000 - 3 = 997. Truncation toward zero puts everything
  // between -1 and 1 into the centre pixel, which both sides therefore share.
  const int k = npixels / 2 + static_cast<int>(q);
  return k >= 0 && k < npixels ? k : -1;
}

// Bounds the arrays that place_side keeps on the stack, whatever the number of samples in the
// ping.
constexpr int kChunk = 256;

// Samples of one side, a chunk at a time: each sample's time, the travel
// time of the beam before it and the spacing to the next, and that beam's
// across and along positions with their steps to the next.
struct SampleSpans {
  // Index i means the same sample in all seven arrays. sample_times fills t, place_side the
  // others, and sample_positions reads them together.
  double t[kChunk], t0[kChunk], span[kChunk], x0[kChunk], dx[kChunk], y0[kChunk], dy[kChunk];
};

// The divisions of the sample placement, apart from the search and the
// sums so that they run four at a time.
__attribute__((target_clones("avx2", "default"))) void sample_times(int first, int m, double rate,
                                                                   double *__restrict t) {
  // Each time is worked out from the sample's index and not by adding a step, so rounding does not
  // build up along the ping. The rate is not 0, since makess returns early in that case.
  for (int i = 0; i < m; i++) t[i] = (first + i) / rate;
}

// Turns prepared spans into a pixel and an along-track position per sample by linear
// interpolation. target_clones builds an AVX2 and a plain version, and the one that suits the
// processor is picked at run time.
__attribute__((target_clones("avx2", "default"))) void sample_positions(const SampleSpans &sp, int m, double size,
                                                                       int *__restrict pixel, double *__restrict y) {
  for (int i = 0; i < m; i++) {
    const double span = sp.span[i];
    // Two beams with the same travel time have no span to divide by, so the sample takes the first
    // beam's position. A sample outside its span gives f below 0 or above 1 and is extrapolated.
    const double f = span != 0.0 ? (sp.t[i] - sp.t0[i]) / span : 0.0;
    // Between across positions 10 and 14, f of 0.5 gives 12; with pixels of 0.5 that is 24 pixel
    // widths, so 24 pixels to starboard of the centre.
    pixel[i] = pixel_of((sp.x0[i] + f * sp.dx[i]) / size, QZSYS_HYSWEEP_MSS_MAX);
    y[i] = sp.y0[i] + f * sp.dy[i];
  }
}

// Beam positions of the good beams, by travel time.
struct GoodBeams {
  // These point into the store's work arrays and own nothing, so they hold only until those arrays
  // are grown or freed. Equal indexes mean the same beam.
  const double *tt, *xs, *ys;
  int count;
};

// The pixels that took samples: the first and the last (-1 for none).
struct Taken {
  int first = -1, last = -1;
  // Keeps the outer limits only; pixels between them may still be empty, which the gap filling in
  // makess deals with.
  void add(int pixel) {
    if (first < 0 || pixel < first) first = pixel;
    if (pixel > last) last = pixel;
  }
};

// Adds samples first..last-1 of one side to their pixels, from beam c
// outward (step -1 to port, +1 to starboard), and those pixels to `taken`.
// Neighbouring samples mostly share a pixel: its sums stay in registers
// until the pixel changes, each still taking its samples one by one.
void place_side(qzsys_hysweep &s, const GoodBeams &beams, int c, int step, const int *samples, int first, int last,
                double rate, double size, Taken &taken) {
  const double *tt = beams.tt, *xs = beams.xs, *ys = beams.ys;
  // Keeps j + step inside the beams: j stops at 1 going to port and at count - 2 going to
  // starboard. The start c must already respect this, because tt[j + step] is read even if the
  // search finds nothing; makess checks that before calling.
  const int lowest = step < 0 ? 1 : 0, highest = step < 0 ? beams.count - 1 : beams.count - 2;
  SampleSpans sp;
  int pixels[kChunk];
  double y[kChunk];
  // j carries on from sample to sample and across chunks. Sample times rise, so the search resumes
  // at the last span and moves outward only.
  int j = c;
  int cur = -1, cur_cnt = 0;
  double cur_ss = 0.0, cur_along = 0.0;
  for (int k0 = first; k0 < last; k0 += kChunk) {
    const int m = std::min(kChunk, last - k0);
    sample_times(k0, m, rate, sp.t);
    for (int i = 0; i < m;) {
      const double t = sp.t[i];
      // Searches for the first pair of neighbouring beams whose times enclose t. Pairs with
      // falling times cannot match and are stepped over. If none matches, j stays and the sample
      // uses the last span; this can happen to the first sample, whose index was rounded down and
      // whose time may lie just before beam c.
      for (int jj = j; jj >= lowest && jj <= highest; jj += step)
        if (tt[jj] <= t && t < tt[jj + step]) {
          j = jj;
          break;
        }
      const int j2 = j + step;
      const double from = tt[j], to = tt[j2];
      // The samples after it that the search would find between the same
      // beams at its first step take the same span, found once.
      int run = i + 1;
      while (run < m && from <= sp.t[run] && sp.t[run] < to) run++;
      // run is at least i + 1, so the sample just searched always gets a span and the outer loop
      // moves on even when no pair enclosed it.
      const double span = to - from, x0 = xs[j], dx = xs[j2] - xs[j], y0 = ys[j], dy = ys[j2] - ys[j];
      for (; i < run; i++) {
        sp.t0[i] = from;
        sp.span[i] = span;
        sp.x0[i] = x0;
        sp.dx[i] = dx;
        sp.y0[i] = y0;
        sp.dy[i] = dy;
      }
    }
    // Needs the spans of all m samples, so it runs once the loop above has covered the whole
    // chunk.
    sample_positions(sp, m, size, pixels, y);
    for (int i = 0; i < m; i++) {
      const int pixel = pixels[i];
      // Samples off the swath are dropped without ending the current pixel, whose sums go on with
      // the next sample that fits.
      if (pixel < 0) continue;
      // The old pixel is written back before the new one is loaded. Its sums are loaded and not
      // started at 0, because the pixel may already hold samples from the other side or from an
      // earlier visit.
      if (pixel != cur) {
        if (cur >= 0) {
          s.MSS_ss[cur] = cur_ss;
          s.MSS_ss_along[cur] = cur_along;
          s.MSS_ss_cnt[cur] = cur_cnt;
        }
        cur = pixel;
        taken.add(pixel);
        cur_ss = s.MSS_ss[pixel];
        cur_along = s.MSS_ss_along[pixel];
        cur_cnt = s.MSS_ss_cnt[pixel];
      }
      cur_ss += samples[k0 + i];
      cur_along += y[i];
      cur_cnt++;
    }
  }
  // The last pixel has not been written back yet, as the loop does that only on a change. cur is
  // still -1 if no sample fell on the swath.
  if (cur >= 0) {
    s.MSS_ss[cur] = cur_ss;
    s.MSS_ss_along[cur] = cur_along;
    s.MSS_ss_cnt[cur] = cur_cnt;
  }
}

// Each pixel's sums over its count, or no pixel without samples, for
// pixels first to last; apart and without branches so that the divisions
// go four at a time.
__attribute__((target_clones("avx2", "default"))) void pixel_means(double *__restrict ss, double *__restrict along,
                                                                  const int *__restrict cnt, int first, int last) {
  for (int j = first; j <= last; j++) {
    const bool full = cnt[j] > 0;
    // An empty pixel is divided by 1 and the result thrown away, which avoids dividing by zero
    // without a branch. A sum of 90 over 3 samples gives 30.
    const double c = full ? cnt[j] : 1.0;
    ss[j] = full ? ss[j] / c : QZSYS_HYSWEEP_NO_PIXEL;
    along[j] = full ? along[j] / c : along[j];
  }
}

}  // namespace

// Builds the ping's sidescan from the raw samples. The unflagged beams give travel times and
// positions; samples between the beam nearest nadir and the outermost beam of each side are placed
// by interpolation, summed per pixel and averaged, and short gaps are then filled. pixel_size and
// swath_width are read and written: unless the matching _set argument is given they are worked out
// here, and the caller should keep pixel_size between pings, as the next value is limited by it.
extern "C" int qzsys_hysweep_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                    double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                    int *error) try {
  constexpr const char *kName = "qzsys_hysweep_makess";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hysweep *>(store_ptr);
  *error = QZ_ERROR_NONE;
  constexpr int N = QZSYS_HYSWEEP_MSS_MAX;
  // Without a sound speed or a sample rate the sample times mean nothing:
  // no sidescan is made for the ping.
  if (s.RMB_ping_number < 1 || !qz::hysweep::ping_match(s.RSS_ping_number, s.RMB_ping_number) ||
      s.RSS_sound_velocity == 0.0 || s.RSS_sample_rate == 0.0)
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const int n = s.RMB_num_beams_alloc >= s.RMB_num_beams && s.RMB_num_beams > 0 ? s.RMB_num_beams : 0;
  // The four arrays grow together under one length. If one fails, their lengths may differ, so all
  // are released before returning.
  if (n > s.ss_work_alloc) {
    int status = QZ_SUCCESS;
    for (double **a : {&s.ss_work_depths, &s.ss_work_ttimes, &s.ss_work_acrosstrack, &s.ss_work_alongtrack})
      if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(double), a, error);
    if (status != QZ_SUCCESS) {
      release_work(verbose, s);
      *error = QZ_ERROR_NO_MEMORY;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    s.ss_work_alloc = n;
  }
  // The sidescan takes the identity of the raw record. Its ping number is what lets extract and
  // insert recognise the pixels as belonging to the ping.
  s.MSS_device_number = s.RSS_device_number;
  s.MSS_time = s.RSS_time;
  s.MSS_ping_number = s.RSS_ping_number;
  s.MSS_sound_velocity = s.RSS_sound_velocity;

  double *depths = s.ss_work_depths, *tt = s.ss_work_ttimes, *xs = s.ss_work_acrosstrack, *ys = s.ss_work_alongtrack;
  int g = 0;
  double amax = 0.0;
  bool unordered = false;
  for (int i = 0; i < n; i++) {
    if (s.RMB_flag[i] & 1) continue;
    // Depth below the transducer, using the same sum of sonar depth and heave as extract_altitude.
    const double depth = s.RMB_depth[i] - (s.RMB_interp_sonardepth + s.RMB_interp_heave);
    unordered |= depth != depth || depth == 0.0;
    depths[g++] = depth;
    amax = std::max(amax, std::fabs(s.RMB_acrosstrack[i]));
  }
  // Only the middle depth is used: no full sort, but where a NaN or zeros of
  // both signs leave the order to the algorithm, the one the sort gives.
  if (unordered)
    std::sort(depths, depths + g);
  else
    std::nth_element(depths, depths + g / 2, depths + g);
  s.MSS_num_pixels = N;
  if (!swath_width_set && n > 0)
    *swath_width = std::max(std::fabs(s.RMB_roll_angle[0]), std::fabs(s.RMB_roll_angle[n - 1]));
  if (!pixel_size_set && g > 0) {
    const double depth = depths[g / 2];
    // The largest of three sizes: the swath angle at the middle depth, the farthest beam, and a
    // lower limit that grows with depth. The factor 2.1 covers both sides and leaves a margin of 5
    // percent. At depth 100 and a swath angle of 45 degrees the first is 210 / N and the last
    // about 0.175.
    const double candidate = std::max({2.1 * depth * std::tan(*swath_width * M_PI / 180.0) / N, 2.1 * amax / N,
                                       depth * std::sin(0.1 * M_PI / 180.0)});
    // Limits the change from one ping to the next to 5 percent. From a previous size of 1.00, a
    // candidate of 0.5 gives 0.95, 1.2 gives 1.05 and 1.02 is taken as it is. A previous size of 0
    // or less sets no limit.
    const double previous = *pixel_size;
    if (previous > 0.0)
      *pixel_size = candidate < 0.95 * previous ? 0.95 * previous : std::min(candidate, 1.05 * previous);
    else
      *pixel_size = candidate;
  }
  const double size = *pixel_size;
  s.MSS_pixel_size = size;
  // The sums must start from 0, since place_side adds to what it finds. The across position
  // follows from the index alone: 0 at pixel N / 2, negative to port.
  for (int j = 0; j < N; j++) {
    s.MSS_ss[j] = 0.0;
    s.MSS_ss_cnt[j] = 0;
    s.MSS_ss_along[j] = 0.0;
    s.MSS_ss_across[j] = (j - N / 2) * size;
  }

  // Travel times and positions of the good beams; c is the one nearest nadir.
  g = 0;
  int c = -1;
  double nearest = 0.0;  // |xs[c]|, kept so that the choice waits on no load
  for (int i = 0; i < n; i++) {
    // The same filter as in the first pass, so g ends at the same count and the arrays are large
    // enough. depths has been reordered by now and no longer matches the beams by index.
    if (s.RMB_flag[i] & 1) continue;
    tt[g] = 2.0 * s.RMB_beam_range[i] / s.RSS_sound_velocity;
    xs[g] = s.RMB_acrosstrack[i];
    ys[g] = s.RMB_alongtrack[i];
    const double x = std::fabs(xs[g]);
    // c counts among the good beams, not all beams. The strict comparison keeps the first of two
    // equally near ones.
    if (c < 0 || x < nearest) {
      c = g;
      nearest = x;
    }
    g++;
  }
  const double rate = s.RSS_sample_rate;
  const GoodBeams beams{tt, xs, ys, g};
  Taken taken;
  // Port needs at least one good beam before c to interpolate toward. The samples run from the
  // time of beam c out to that of the first beam, with last excluded by place_side.
  if (c >= 1 && s.RSS_port != nullptr) {
    // The smaller of the used and allocated counts, so a count larger than its array cannot lead
    // past the end.
    const int np = std::min(s.RSS_port_num_samples, s.RSS_port_num_samples_alloc);
    const int first = sample_index(rate, tt[c], np);
    const int last = std::min(sample_index(rate, tt[0], np), np > 0 ? np - 1 : 0);
    place_side(s, beams, c, -1, s.RSS_port, first, last, rate, size, taken);
  }
  // The same toward the last good beam, with a step of 1. taken is shared, so it ends up spanning
  // both sides.
  if (c >= 0 && c < g - 1 && s.RSS_starboard != nullptr) {
    const int ns = std::min(s.RSS_starboard_num_samples, s.RSS_starboard_num_samples_alloc);
    const int first = sample_index(rate, tt[c], ns);
    const int last = std::min(sample_index(rate, tt[g - 1], ns), ns > 0 ? ns - 1 : 0);
    place_side(s, beams, c, 1, s.RSS_starboard, first, last, rate, size, taken);
  }
  // Only the pixels between the first and the last that took samples can
  // have any; the others are no pixels, their along sums as they were.
  const int first_full = taken.first, last_full = taken.last;
  // If no pixel took samples this is N while last_full is -1: the first fill then covers the whole
  // line, and pixel_means and the second fill have nothing to do. With samples in 40 to 60, the
  // fills cover 0 to 39 and 61 to N - 1.
  const int means_from = first_full >= 0 ? first_full : N;
  std::fill(s.MSS_ss, s.MSS_ss + means_from, QZSYS_HYSWEEP_NO_PIXEL);
  pixel_means(s.MSS_ss, s.MSS_ss_along, s.MSS_ss_cnt, means_from, last_full);
  std::fill(s.MSS_ss + std::max(means_from, last_full + 1), s.MSS_ss + N, QZSYS_HYSWEEP_NO_PIXEL);
  // Gaps of up to pixel_int empty pixels between two full ones are filled;
  // the first and the last pixel are full, and so mostly are those between.
  for (int j = first_full + 1; first_full >= 0 && j < last_full; j++) {
    if (s.MSS_ss_cnt[j] != 0) continue;
    // Pixel j - 1 is full, because the loop starts next to a full pixel and each gap ends at one.
    // The inner loop needs no bound, as last_full is full itself.
    const int previous = j - 1;
    while (s.MSS_ss_cnt[j] == 0) j++;
    // j - previous - 1 is the number of empty pixels. Between full pixels 10 and 13 there are two,
    // filled if pixel_int is 2 or more; values of 30 and 60 then give 40 and 50. Wider gaps keep
    // the no-pixel value.
    if (j - previous <= pixel_int + 1) {
      // The counts of filled pixels stay 0, so they can still be told from pixels that took
      // samples.
      for (int k = previous + 1; k < j; k++) {
        const double f = static_cast<double>(k - previous) / (j - previous);
        s.MSS_ss[k] = s.MSS_ss[previous] + f * (s.MSS_ss[j] - s.MSS_ss[previous]);
        s.MSS_ss_along[k] = s.MSS_ss_along[previous] + f * (s.MSS_ss_along[j] - s.MSS_ss_along[previous]);
        s.MSS_ss_across[k] = (k - N / 2) * size;
      }
    }
  }
  if (verbose >= 2)
    for (int j = 0; j < N; j++)
      std::fprintf(stderr, "dbg2       pixel: %4d  cnt: %3d  ss: %10f  xtrack: %10f  ltrack: %10f\n", j,
                   s.MSS_ss_cnt[j], s.MSS_ss[j], s.MSS_ss_across[j], s.MSS_ss_along[j]);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)
