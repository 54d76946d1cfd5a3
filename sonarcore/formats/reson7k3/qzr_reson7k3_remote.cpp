// Format 89 settings reported through the remote control: the sonar
// settings of one ping (7503, 260-byte body, joins its ping) and the
// settings common to the system (7504, 543-byte body). Both are fixed
// layouts with unaligned fields; arrays print one line per element.
#include <cstdio>
#include <type_traits>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// Walks each element of a fixed array; the printer lists them as
// "name[i]", at its own column when `column` is given.
template <typename Walk, typename T, std::size_t N>
void each(Walk &io, const char *name, T (&v)[N], int column = 0) {
  // Only the printer takes the array as a whole, since its lines carry an index; the other walkers
  // get single elements. decay_t drops a const from Walk, so a const printer takes this branch
  // too.
  if constexpr (std::is_same_v<std::decay_t<Walk>, qz::reson7k3::Print>) {
    // A second printer is built for this one call, with the prefix of io and either its column or
    // the one given. The default of 0 keeps the column of io. As io itself is not changed, the
    // fields after the array print as before.
    qz::reson7k3::Print{io.prefix, column > 0 ? column : io.column}(name, v);
  } else {
    // The elements go through io in index order under one shared name, so the array takes N
    // consecutive places in the body.
    for (std::size_t i = 0; i < N; ++i) io(name, v[i]);
  }
}

// Holds the layout of the 7503 body in one place. No offsets appear: where a field lies follows
// from the calls before it and the types of their members, so moving, adding or dropping a call
// shifts what follows in the file as well as in the printout. V is deduced, so one list can serve
// a const record for printing and a mutable one for decoding.
template <typename Walk, typename V>
void sonarsettings_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("frequency", v.frequency);
  io("sample_rate", v.sample_rate);
  io("receiver_bandwidth", v.receiver_bandwidth);
  io("tx_pulse_width", v.tx_pulse_width);
  io("tx_pulse_type", v.tx_pulse_type);
  io("tx_pulse_envelope", v.tx_pulse_envelope);
  io("tx_pulse_envelope_par", v.tx_pulse_envelope_par);
  io("tx_pulse_mode", v.tx_pulse_mode);
  io("tx_pulse_reserved", v.tx_pulse_reserved);
  io("max_ping_rate", v.max_ping_rate);
  io("ping_period", v.ping_period);
  io("range_selection", v.range_selection);
  io("power_selection", v.power_selection);
  io("gain_selection", v.gain_selection);
  io("control_flags", v.control_flags);
  io("projector_id", v.projector_id);
  io("steering_vertical", v.steering_vertical);
  io("steering_horizontal", v.steering_horizontal);
  io("beamwidth_vertical", v.beamwidth_vertical);
  io("beamwidth_horizontal", v.beamwidth_horizontal);
  io("focal_point", v.focal_point);
  io("projector_weighting", v.projector_weighting);
  io("projector_weighting_par", v.projector_weighting_par);
  io("transmit_flags", v.transmit_flags);
  io("hydrophone_id", v.hydrophone_id);
  io("rx_weighting", v.rx_weighting);
  io("rx_weighting_par", v.rx_weighting_par);
  io("rx_flags", v.rx_flags);
  io("range_minimum", v.range_minimum);
  io("range_maximum", v.range_maximum);
  io("depth_minimum", v.depth_minimum);
  io("depth_maximum", v.depth_maximum);
  io("absorption", v.absorption);
  io("sound_velocity", v.sound_velocity);
  io("spreading", v.spreading);
  io("vernier_operation_mode", v.vernier_operation_mode);
  io("autofilter_window", v.autofilter_window);
  io("tx_offset_x", v.tx_offset_x);
  io("tx_offset_y", v.tx_offset_y);
  io("tx_offset_z", v.tx_offset_z);
  io("head_tilt_x", v.head_tilt_x);
  io("head_tilt_y", v.head_tilt_y);
  io("head_tilt_z", v.head_tilt_z);
  io("ping_state", v.ping_state);
  io("beam_angle_mode", v.beam_angle_mode);
  io("s7kcenter_mode", v.s7kcenter_mode);
  io("gate_depth_min", v.gate_depth_min);
  io("gate_depth_max", v.gate_depth_max);
  io("trigger_width", v.trigger_width);
  io("trigger_offset", v.trigger_offset);
  io("projector_selection", v.projector_selection);
  // each() takes its walker by plain reference, which works here even when the caller passed a
  // temporary, because io has a name inside this function. The elements lie between
  // projector_selection and alternate_gain in the body.
  each(io, "reserved2", v.reserved2);
  io("alternate_gain", v.alternate_gain);
  io("vernier_filter", v.vernier_filter);
  io("reserved3", v.reserved3);
  io("custom_beams", v.custom_beams);
  io("coverage_angle", v.coverage_angle);
  io("coverage_mode", v.coverage_mode);
  io("quality_filter", v.quality_filter);
  io("received_steering", v.received_steering);
  io("flexmode_coverage", v.flexmode_coverage);
  io("flexmode_steering", v.flexmode_steering);
  io("constant_spacing", v.constant_spacing);
  io("beam_mode", v.beam_mode);
  io("depth_gate_tilt", v.depth_gate_tilt);
  io("applied_frequency", v.applied_frequency);
  io("element_number", v.element_number);
}

// Same scheme for the 7504 body. The reserved fields have to be walked like the others: without
// the call for reserved2, powermode_flags would be taken from the bytes where reserved2 starts,
// and the fields after it would be off by the same amount.
template <typename Walk, typename V>
void systemsettings_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("sound_velocity", v.sound_velocity);
  io("absorption", v.absorption);
  io("spreading_loss", v.spreading_loss);
  io("sequencer_control", v.sequencer_control);
  io("mru_format", v.mru_format);
  io("mru_baudrate", v.mru_baudrate);
  io("mru_parity", v.mru_parity);
  io("mru_databits", v.mru_databits);
  io("mru_stopbits", v.mru_stopbits);
  io("orientation", v.orientation);
  io("record_version", v.record_version);
  io("motion_latency", v.motion_latency);
  io("svp_filter", v.svp_filter);
  io("sv_override", v.sv_override);
  io("activeenum", v.activeenum);
  io("active_id", v.active_id);
  io("system_mode", v.system_mode);
  io("masterslave_mode", v.masterslave_mode);
  io("tracker_flags", v.tracker_flags);
  io("tracker_swathwidth", v.tracker_swathwidth);
  io("multidetect_enable", v.multidetect_enable);
  io("multidetect_obsize", v.multidetect_obsize);
  io("multidetect_sensitivity", v.multidetect_sensitivity);
  io("multidetect_detections", v.multidetect_detections);
  each(io, "multidetect_reserved", v.multidetect_reserved);
  each(io, "slave_ip", v.slave_ip);
  io("snippet_controlflags", v.snippet_controlflags);
  io("snippet_minwindow", v.snippet_minwindow);
  io("snippet_maxwindow", v.snippet_maxwindow);
  io("fullrange_dualhead", v.fullrange_dualhead);
  io("delay_multiplier", v.delay_multiplier);
  io("powersaving_mode", v.powersaving_mode);
  io("flags", v.flags);
  io("range_blank", v.range_blank);
  io("startup_normalization", v.startup_normalization);
  io("restore_pingrate", v.restore_pingrate);
  io("restore_power", v.restore_power);
  io("sv_interlock", v.sv_interlock);
  io("ignorepps_errors", v.ignorepps_errors);
  // Column 27 holds for the lines of this array alone; compressed_wcflags goes back to the column
  // of io. Decoding and encoding ignore the number.
  each(io, "reserved1", v.reserved1, 27);
  io("compressed_wcflags", v.compressed_wcflags);
  io("deckmode", v.deckmode);
  io("reserved2", v.reserved2);
  io("powermode_flags", v.powermode_flags);
  io("powermode_max", v.powermode_max);
  io("water_temperature", v.water_temperature);
  io("sensor_override", v.sensor_override);
  io("sensor_dataflags", v.sensor_dataflags);
  io("sensor_active", v.sensor_active);
  io("reserved3", v.reserved3);
  io("tracker_maxcoverage", v.tracker_maxcoverage);
  io("dutycycle_mode", v.dutycycle_mode);
  io("reserved4", v.reserved4);
  each(io, "reserved5", v.reserved5, 27);
}

}  // namespace

// The size given is that of the whole record, not of the body: 260 bytes of body plus 68 of
// framing make 328, and 543 plus 68 make the 611 of the next line. A change in the length of a
// field list has to be matched here.
QZR_RESON7K3_FIXED_RECORD(RemoteControlSonarSettings, QZ_DATA_DATA, 328, sonarsettings_fields)
QZR_RESON7K3_FIXED_RECORD(CommonSystemSettings, QZ_DATA_PARAMETER, 611, systemsettings_fields)
