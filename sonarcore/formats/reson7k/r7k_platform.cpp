// The platform model of a 7k installation, shared by formats 88 and 89.
#include <cstdio>
#include <initializer_list>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/formats/reson7k/r7k_platform.hpp"

namespace {

// The first sensor of one of `types` with exactly `offsets` offsets, or -1.
int find_sensor(const qz_platform &p, std::initializer_list<int> types, int offsets) {
  for (int i = 0; i < p.num_sensors; ++i)
    for (int type : types)
      if (p.sensors[i].type == type && p.sensors[i].num_offsets == offsets) return i;
  return -1;
}

// The sensor a step works on: the one `preferred` names, else the first of
// `types`, else a new one added with `add`. Its index, or -1 when a sensor
// could not be added or an earlier platform call failed (`status`, kept:
// a model missing a sensor is no model to place pings with).
template <typename Add>
int sensor_for(int verbose, qz_platform *p, int preferred, std::initializer_list<int> types, int offsets, Add &&add,
               int &status, int *error) {
  if (status != QZ_SUCCESS) return -1;
  if (preferred >= 0 && preferred < p->num_sensors) return preferred;
  const int found = find_sensor(*p, types, offsets);
  if (found >= 0) return found;
  status = add(verbose, p, error);
  return status == QZ_SUCCESS ? p->num_sensors - 1 : -1;
}

}  // namespace

namespace qz::r7k {

int build_platform(int verbose, const Installation &in, void **platform_ptr, int *error) {
  int status = QZ_SUCCESS;
  if (*platform_ptr == nullptr) status = qz_platform_init(verbose, platform_ptr, error);
  if (*platform_ptr == nullptr) {
    // Memory running out stays error 1: the caller fails the record on it.
    if (status == QZ_SUCCESS || *error != QZ_ERROR_NO_MEMORY) *error = QZ_ERROR_OPEN_FAIL;
    std::fprintf(stderr, "\nUnable to initialize platform offset structure\n");
    return QZ_FAILURE;
  }
  auto *p = static_cast<qz_platform *>(*platform_ptr);

  // Multibeam: offset 0 the transmit array, offset 1 the receive array.
  const int sonar = sensor_for(
      verbose, p, -1, {QZ_SENSOR_SONAR_MULTIBEAM}, 2,
      [](int v, qz_platform *m, int *e) {
        return qz_platform_add_sensor(v, m, QZ_SENSOR_SONAR_MULTIBEAM, nullptr, "Reson", nullptr, 0,
                                      QZ_CAPABILITY2_TOPOGRAPHY_MULTIBEAM, 2, 0, e);
      },
      status, error);
  if (sonar >= 0 && p->sensors[sonar].num_offsets == 2 && status == QZ_SUCCESS) {
    p->source_bathymetry = p->source_backscatter = sonar;
    status = qz_platform_set_sensor_offset(verbose, p, sonar, 0, 1, in.transmit_x, in.transmit_y, in.transmit_z, 1,
                                           in.transmit_heading, in.transmit_roll, in.transmit_pitch, error);
    if (status == QZ_SUCCESS)
      status = qz_platform_set_sensor_offset(verbose, p, sonar, 1, 1, in.receive_x, in.receive_y, in.receive_z, 1,
                                             in.receive_heading, in.receive_roll, in.receive_pitch, error);
  }

  const int position = sensor_for(
      verbose, p, p->source_position1, {QZ_SENSOR_POSITION}, 1,
      [](int v, qz_platform *m, int *e) {
        return qz_platform_add_sensor(v, m, QZ_SENSOR_POSITION, nullptr, nullptr, nullptr, 0, 0, 1, 0, e);
      },
      status, error);
  if (position >= 0 && p->sensors[position].num_offsets == 1 && status == QZ_SUCCESS) {
    p->source_position1 = p->source_depth1 = p->source_position = p->source_depth = position;
    status = qz_platform_set_sensor_offset(verbose, p, position, 0, 1, in.position_x, in.position_y, in.position_z, 0,
                                           0.0, 0.0, 0.0, error);
    if (status == QZ_SUCCESS && in.position_time_delay != 0)
      status = qz_platform_set_sensor_timelatency(verbose, p, position, 1, 0.001 * in.position_time_delay, 0, nullptr,
                                                  nullptr, error);
  }

  const int motion = sensor_for(
      verbose, p, p->source_rollpitch1, {QZ_SENSOR_VRU, QZ_SENSOR_IMU, QZ_SENSOR_INS}, 1,
      [](int v, qz_platform *m, int *e) {
        return qz_platform_add_sensor(v, m, QZ_SENSOR_VRU, nullptr, nullptr, nullptr, 0, 0, 1, 0, e);
      },
      status, error);
  if (motion >= 0 && p->sensors[motion].num_offsets == 1 && status == QZ_SUCCESS) {
    p->source_rollpitch1 = p->source_heading1 = p->source_rollpitch = p->source_heading = motion;
    status = qz_platform_set_sensor_offset(verbose, p, motion, 0, 1, in.motion_x, in.motion_y, in.motion_z, 1,
                                           in.motion_heading, in.motion_roll, in.motion_pitch, error);
    if (status == QZ_SUCCESS && in.motion_time_delay != 0)
      status = qz_platform_set_sensor_timelatency(verbose, p, motion, 1, 0.001 * in.motion_time_delay, 0, nullptr,
                                                  nullptr, error);
  }

  if (verbose >= 2) qz_platform_print(verbose, p, error);
  return status;
}

}  // namespace qz::r7k
