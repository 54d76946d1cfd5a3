// The platform model of a 7k installation (formats 88 and 89): a multibeam
// sonar with its transmit and receive arrays, a position sensor and a
// motion sensor, with the offsets, mounting angles and latencies that the
// installation record gives.
#ifndef SONARCORE_FORMATS_RESON7K_R7K_PLATFORM_HPP
#define SONARCORE_FORMATS_RESON7K_R7K_PLATFORM_HPP

namespace qz::r7k {

// Offsets in metres, angles as the record holds them, delays in ms.
struct Installation {
  double transmit_x, transmit_y, transmit_z, transmit_roll, transmit_pitch, transmit_heading;
  double receive_x, receive_y, receive_z, receive_roll, receive_pitch, receive_heading;
  double motion_x, motion_y, motion_z, motion_roll, motion_pitch, motion_heading;
  double motion_time_delay;
  double position_x, position_y, position_z;
  double position_time_delay;
};

// Builds or completes the model at *platform_ptr (created when null);
// returns the status of the last platform call.
int build_platform(int verbose, const Installation &in, void **platform_ptr, int *error);

}  // namespace qz::r7k

#endif
