/* Beam angle conventions, lever arms and the rotation of beams formed by
 * separate transmit and receive arrays. Angles are degrees.
 *
 * A beam direction is a unit vector (x, y, z) with z pointing down.
 * Takeoff form: theta from the downward vertical, phi the azimuth from the x
 * axis toward the y axis: (sin theta cos phi, sin theta sin phi, cos theta).
 * Roll-pitch form: roll the angle between the beam and the x axis, pitch the
 * rotation about the x axis away from the vertical:
 * (cos roll, sin roll sin pitch, sin roll cos pitch).
 * All functions return 1 and set *error to 0. */
#ifndef SONARCORE_QZ_GEOMETRY_H
#define SONARCORE_QZ_GEOMETRY_H

#include "qz_define.h"

typedef struct {
  double roll;
  double pitch;
  double heading;
} qz_orientation;

typedef struct {
  double x;
  double y;
  double z;
} qz_vector;

QZ_EXTERN_C_BEGIN

/* Note the order: pitch is returned before roll. A beam along the x axis
 * has no defined pitch; 0 is returned. */
QZ_EXPORT int qz_takeoff_to_rollpitch(int verbose, double theta, double phi, double *pitch, double *roll, int *error);
QZ_EXPORT int qz_rollpitch_to_takeoff(int verbose, double pitch, double roll, double *theta, double *phi, int *error);
/* Any length; the zero vector gives theta 0 and phi 0. */
QZ_EXPORT int qz_xyz_to_takeoff(int verbose, double x, double y, double z, double *theta, double *phi, int *error);

/* Displacement of the sonar caused by the motion sensor's pitch and roll,
 * from offsets (m) of the sonar, the navigation reference and the motion
 * sensor in the vessel frame. */
QZ_EXPORT int qz_lever(int verbose, double sonar_offset_x, double sonar_offset_y, double sonar_offset_z,
                       double nav_offset_x, double nav_offset_y, double nav_offset_z, double vru_offset_x,
                       double vru_offset_y, double vru_offset_z, double vru_pitch, double vru_roll, double *lever_x,
                       double *lever_y, double *lever_z, int *error);

/* Direction of a beam formed by transmit and receive arrays that need not
 * be orthogonal: azimuth relative to reference_heading (0 to 360) and
 * depression below the horizontal. */
QZ_EXPORT int qz_beaudoin(int verbose, qz_orientation tx_align, qz_orientation tx_orientation, double tx_steer,
                          qz_orientation rx_align, qz_orientation rx_orientation, double rx_steer,
                          double reference_heading, double *beamAzimuth, double *beamDepression, int *error);

/* final = Rz(heading) Ry(pitch) Rx(roll) orig: takes a vector given in the
 * rotated frame back into the frame in which the rotation was measured. */
QZ_EXPORT int qz_beaudoin_unrotate(int verbose, qz_vector orig, qz_orientation rotate, qz_vector *final, int *error);

QZ_EXTERN_C_END

#endif
