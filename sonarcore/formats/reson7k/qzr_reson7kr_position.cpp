// Format 88 position records: reference point (1000), sensor offsets
// (1001, 1002), position (1003), geodesy (1011) and navigation (1015). Their
// data are fixed; the field tables below are the layouts, in file order.
#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// 1000, 16 bytes.
template <typename Walk, typename V>
void reference_fields(Walk &&io, V &v) {
  // io receives a label and the member itself, and the walk passed in decides what is done with
  // them. The calls stand in file order, so moving one changes the layout of that field and its
  // neighbours.
  io("offset_x", v.offset_x);
  io("offset_y", v.offset_y);
  io("offset_z", v.offset_z);
  io("water_z", v.water_z);
}

// 1001 and 1002, 24 bytes.
template <typename Walk, typename V>
void sensoroffset_fields(Walk &&io, V &v) {
  // Serves both sensor offset structs. V is deduced at each use, so the two types need only have
  // members of these names.
  io("offset_x", v.offset_x);
  io("offset_y", v.offset_y);
  io("offset_z", v.offset_z);
  io("offset_roll", v.offset_roll);
  io("offset_pitch", v.offset_pitch);
  io("offset_yaw", v.offset_yaw);
}

// 1003, 36 bytes; latitude and longitude in radians.
template <typename Walk, typename V>
void position_fields(Walk &&io, V &v) {
  io("datum", v.datum);
  io("latency", v.latency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("height", v.height);
  io("type", v.type);
  io("utm_zone", v.utm_zone);
  io("quality", v.quality);
  io("method", v.method);
}

// 1011, 323 bytes; from latitude_origin on the doubles stand at odd offsets.
template <typename Walk, typename V>
void geodesy_fields(Walk &&io, V &v) {
  io("spheroid", v.spheroid);
  io("semimajoraxis", v.semimajoraxis);
  io("flattening", v.flattening);
  // Reserved fields are walked like the rest; leaving one out would shift the fields that follow
  // it.
  io("reserved1", v.reserved1);
  io("datum", v.datum);
  io("calculation_method", v.calculation_method);
  io("number_parameters", v.number_parameters);
  io("dx", v.dx);
  io("dy", v.dy);
  io("dz", v.dz);
  io("rx", v.rx);
  io("ry", v.ry);
  io("rz", v.rz);
  io("scale", v.scale);
  io("reserved2", v.reserved2);
  io("grid_name", v.grid_name);
  io("distance_units", v.distance_units);
  io("angular_units", v.angular_units);
  io("latitude_origin", v.latitude_origin);
  // Spelled as the member is in the struct; changed here alone, it would no longer compile.
  io("central_meriidan", v.central_meriidan);
  io("false_easting", v.false_easting);
  io("false_northing", v.false_northing);
  io("central_scale_factor", v.central_scale_factor);
  io("custum_identifier", v.custum_identifier);
  io("reserved3", v.reserved3);
}

// 1015, 41 bytes; every field after the first at an odd offset.
template <typename Walk, typename V>
void navigation_fields(Walk &&io, V &v) {
  // One byte wide, which is what puts the rest at odd offsets: latitude starts at byte 1,
  // longitude at byte 9.
  io("vertical_reference", v.vertical_reference);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("position_accuracy", v.position_accuracy);
  io("height", v.height);
  io("height_accuracy", v.height_accuracy);
  io("speed", v.speed);
  io("course", v.course);
  io("heading", v.heading);
}

}  // namespace

// The number in each of these rows is the data size plus 68 bytes: 16 + 68 = 84 for reference, 24
// + 68 = 92 for both sensor offsets, 323 + 68 = 391 for geodesy. A change to a field list that
// alters its size has to change the number too. Position and navigation carry navigation kinds,
// the other four QZ_DATA_PARAMETER.
QZR_RESON7KR_FIXED_RECORD(reference, reference, qzsys_reson7k_reference, QZ_DATA_PARAMETER, 84, reference_fields)
QZR_RESON7KR_FIXED_RECORD(sensoruncal, sensoruncal, qzsys_reson7k_sensoruncal, QZ_DATA_PARAMETER, 92,
                          sensoroffset_fields)
QZR_RESON7KR_FIXED_RECORD(sensorcal, sensorcal, qzsys_reson7k_sensorcal, QZ_DATA_PARAMETER, 92, sensoroffset_fields)
QZR_RESON7KR_FIXED_RECORD(position, position, qzsys_reson7k_position, QZ_DATA_NAV1, 104, position_fields)
QZR_RESON7KR_FIXED_RECORD(geodesy, geodesy, qzsys_reson7k_geodesy, QZ_DATA_PARAMETER, 391, geodesy_fields)
QZR_RESON7KR_FIXED_RECORD(navigation, navigation, qzsys_reson7k_navigation, QZ_DATA_NAV3, 109, navigation_fields)
