// The 7k system module's platform model, from the installation record.
#include "sonarcore/formats/reson7k/r7k_platform.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_reson7k.h"

// Gathers the transmit, receive, motion and position offsets of the store's installation record
// and passes them to build_platform(), which gets platform_ptr and error directly. The initialiser
// goes by position, so its order must match the members of Installation: each array or sensor as
// x, y, z, then roll, pitch and heading where it has them, then its time delay. Two swapped
// doubles would still compile.
extern "C" int qzsys_reson7k_extract_platform(int verbose, void * /*sonarcore_ptr*/, void *store_ptr, int * /*kind*/,
                                              void **platform_ptr, int *error) try {
  const auto &in = static_cast<const qzsys_reson7k *>(store_ptr)->installation;
  const qz::r7k::Installation offsets{
      in.transmit_x, in.transmit_y, in.transmit_z, in.transmit_roll, in.transmit_pitch, in.transmit_heading,
      in.receive_x,  in.receive_y,  in.receive_z,  in.receive_roll,  in.receive_pitch,  in.receive_heading,
      in.motion_x,   in.motion_y,   in.motion_z,   in.motion_roll,   in.motion_pitch,   in.motion_heading,
      static_cast<double>(in.motion_time_delay), in.position_x, in.position_y, in.position_z,
      static_cast<double>(in.position_time_delay)};
  return qz::r7k::build_platform(verbose, offsets, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)
