// Verbose-5 listing of the XSE frames: the frame header and the fields of
// every group the frame holds, in the store's units, one line each.
#include "sonarcore/formats/elac/qzr_l3xseraw_dump.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace qz::xse {

namespace {

// Prints the contents of a qzsys_xse store as text for both the frame readers and the frame
// writers. dump_values picks a routine by DumpFrame and hands it a Lines object, which pads each
// label and formats each value by its type. Presence flags decide which optional groups are
// listed, and a count taken from the store is clamped before it limits a loop over an array. The
// names below are looked up by the enum's numeric value, so their order must follow DumpFrame:
// seabeam is 4 and gives kNames[4].
constexpr const char *kNames[] = {"nav", "svp", "ship", "comment", "seabeam", "multibeam", "sidescan"};

// Pairs a label with a value on one output line, so the routines below only name fields. The
// stream is borrowed: nothing here closes or flushes it. All members are const, which lets one
// object be passed down by const reference.
class Lines {
 public:
  explicit Lines(std::FILE *out) : out_(out) {}
  // A scalar field. Several calls are often chained with the comma operator, which evaluates left
  // to right, so lines come out in the order written and a single if without braces governs the
  // whole chain.
  template <typename T>
  void operator()(const char *field, T v) const {
    label(field);
    value(v);
  }
  // Element i of an array field.
  template <typename T>
  void at(const char *field, int i, T v) const {
    // Gives labels such as svp_depth[3]. The temporary string lives until label returns, so its
    // c_str stays valid for the call.
    label((std::string(field) + "[" + std::to_string(i) + "]").c_str());
    value(v);
  }
  // Makes no range check: n must already lie within the array, so callers pass a fixed length or a
  // result of bounded. With n at 0 nothing is printed, not even the label.
  template <typename T>
  void all(const char *field, const T *v, int n) const {
    for (int i = 0; i < n; i++) at(field, i, v[i]);
  }
  void text(const char *field, const char *v, std::size_t n) const {
    label(field);
    // n is the capacity of the field, not the length of its text. strnlen stops at the first NUL
    // or at n, and the precision stops the print at the same place, so a field filled to its last
    // byte without a NUL is not read past its end.
    std::fprintf(out_, "%.*s\n", static_cast<int>(strnlen(v, n)), v);
  }
  // Each frame kind keeps its source and times in its own store fields, so the caller passes them
  // in and the three labels stay the same for all kinds.
  void header(int source, unsigned sec, unsigned usec) const {
    (*this)("source", source), (*this)("sec", sec), (*this)("usec", usec);
  }

 private:
  // The colon is added before padding and counts towards the 38 columns: "nav_x:" takes 6 and gets
  // 32 spaces. A longer label is not cut; it pushes its value to the right.
  void label(const char *field) const { std::fprintf(out_, "dbg5       %-38s", (std::string(field) + ":").c_str()); }
  template <typename T>
  void value(T v) const {
    // The char test must come before the unsigned one. Plain char is unsigned on some platforms
    // and would then print byte 0xFF as 255; going through signed char gives -1 everywhere. Shorts
    // and other signed integers fall to the last branch, and %f keeps six decimals, so 0.0000004
    // shows as 0.000000.
    if constexpr (std::is_floating_point_v<T>)
      std::fprintf(out_, "%f\n", static_cast<double>(v));
    else if constexpr (std::is_same_v<T, char>)
      std::fprintf(out_, "%d\n", static_cast<int>(static_cast<signed char>(v)));
    else if constexpr (std::is_unsigned_v<T>)
      std::fprintf(out_, "%u\n", static_cast<unsigned>(v));
    else
      std::fprintf(out_, "%d\n", static_cast<int>(v));
  }
  std::FILE *out_;
};

// Makes a count from the store usable as a loop limit: a negative one becomes 0 and one above the
// array's capacity becomes that capacity. The routines print the raw count first, so a count of -1
// shows as -1 followed by no elements.
int bounded(int n, int capacity) {
  return std::clamp(n, 0, capacity);
}

// The reader clears the group flags but not the values before it decodes a frame, so a value whose
// flag is 0 may belong to an earlier frame. Testing the flag keeps such values out of the listing.
void nav(const Lines &v, const qzsys_xse &s) {
  v.header(s.nav_source, s.nav_sec, s.nav_usec);
  if (s.nav_group_quality) v("nav_quality", s.nav_quality), v("nav_status", s.nav_status);
  if (s.nav_group_position) {
    v("nav_description_len", s.nav_description_len);
    // The text is limited by the field's capacity and its NUL, not by nav_description_len, so a
    // wrong length shows in the line above without affecting what is read here.
    v.text("nav_description", s.nav_description, QZSYS_XSE_DESCRIPTION_LENGTH);
    v("nav_x", s.nav_x), v("nav_y", s.nav_y), v("nav_z", s.nav_z);
  }
  if (s.nav_group_3) {
    v("nav_group3_short", s.nav_group3_short), v("nav_group3_byte", s.nav_group3_byte);
    v("nav_group3_value1", s.nav_group3_value1), v("nav_group3_value2", s.nav_group3_value2);
    v("nav_group3_int", s.nav_group3_int);
  }
  if (s.nav_group_ground) v("nav_speed_ground", s.nav_speed_ground), v("nav_course_ground", s.nav_course_ground);
  if (s.nav_group_water) v("nav_speed_water", s.nav_speed_water), v("nav_course_water", s.nav_course_water);
  // The 7 and the 2 for group 13 are fixed lengths that must stay within the store's arrays; the
  // decoder loops over the arrays themselves and needs no such number.
  if (s.nav_group_6) v.all("nav_group6_value", s.nav_group6_value, 7);
  if (s.nav_group_hrp)
    v("nav_hrp_heave", s.nav_hrp_heave), v("nav_hrp_roll", s.nav_hrp_roll), v("nav_hrp_pitch", s.nav_hrp_pitch);
  if (s.nav_group_heave) v("nav_heave", s.nav_heave);
  if (s.nav_group_roll) v("nav_roll", s.nav_roll);
  if (s.nav_group_pitch) v("nav_pitch", s.nav_pitch);
  if (s.nav_group_heading) v("nav_heading", s.nav_heading);
  if (s.nav_group_speed) v("nav_speed", s.nav_speed);
  if (s.nav_group_13) v.all("nav_group13_value", s.nav_group13_value, 2);
}

// This frame has no presence flags in the store, so the two counts decide how many table lines
// appear, and the last three values are listed whether or not the frame held them.
void svp(const Lines &v, const qzsys_xse &s) {
  v.header(s.svp_source, s.svp_sec, s.svp_usec);
  v("svp_nsvp", s.svp_nsvp);
  // One count covers both tables. Depth and velocity are listed in pairs, index by index, so each
  // sample of the profile reads as two neighbouring lines.
  const int n = bounded(s.svp_nsvp, QZSYS_XSE_MAXSVP);
  for (int i = 0; i < n; i++) v.at("svp_depth", i, s.svp_depth[i]), v.at("svp_velocity", i, s.svp_velocity[i]);
  v("svp_nctd", s.svp_nctd);
  // The four CTD tables share this second count, which is independent of svp_nsvp; either may be 0
  // while the other is not.
  const int m = bounded(s.svp_nctd, QZSYS_XSE_MAXSVP);
  for (int i = 0; i < m; i++) {
    v.at("svp_conductivity", i, s.svp_conductivity[i]), v.at("svp_salinity", i, s.svp_salinity[i]);
    v.at("svp_temperature", i, s.svp_temperature[i]), v.at("svp_ctd_depth", i, s.svp_ctd_depth[i]);
  }
  v("svp_ssv", s.svp_ssv), v("svp_group8_value", s.svp_group8_value), v("svp_group8_byte", s.svp_group8_byte);
}

// Name and dimensions have no flag and are always listed. The sensor and transducer tables depend
// on their counts, and the two bias blocks on par_parameter and par_navigationandmotion.
void ship(const Lines &v, const qzsys_xse &s) {
  v.header(s.par_source, s.par_sec, s.par_usec);
  v.text("par_ship_name", s.par_ship_name, QZSYS_XSE_SHIPNAME_LENGTH);
  v("par_ship_length", s.par_ship_length), v("par_ship_beam", s.par_ship_beam);
  v("par_ship_draft", s.par_ship_draft), v("par_ship_height", s.par_ship_height);
  v("par_ship_displacement", s.par_ship_displacement), v("par_ship_weight", s.par_ship_weight);
  v("par_ship_nsensor", s.par_ship_nsensor);
  // The frame stores the sensors as three columns, but the listing goes sensor by sensor, so the
  // id, type and frequency of one sensor stand together.
  const int k = bounded(s.par_ship_nsensor, QZSYS_XSE_MAXSENSORS);
  for (int i = 0; i < k; i++) {
    v.at("par_ship_sensor_id", i, s.par_ship_sensor_id[i]), v.at("par_ship_sensor_type", i, s.par_ship_sensor_type[i]);
    v.at("par_ship_sensor_frequency", i, s.par_ship_sensor_frequency[i]);
  }
  if (s.par_parameter) {
    v("par_roll_bias", s.par_roll_bias), v("par_pitch_bias", s.par_pitch_bias);
    v("par_heading_bias", s.par_heading_bias), v("par_time_delay", s.par_time_delay);
    v("par_trans_x_port", s.par_trans_x_port), v("par_trans_y_port", s.par_trans_y_port);
    v("par_trans_z_port", s.par_trans_z_port), v("par_trans_x_stbd", s.par_trans_x_stbd);
    v("par_trans_y_stbd", s.par_trans_y_stbd), v("par_trans_z_stbd", s.par_trans_z_stbd);
    v("par_trans_err_port", s.par_trans_err_port), v("par_trans_err_stbd", s.par_trans_err_stbd);
    v("par_nav_x", s.par_nav_x), v("par_nav_y", s.par_nav_y), v("par_nav_z", s.par_nav_z);
    v("par_hrp_x", s.par_hrp_x), v("par_hrp_y", s.par_hrp_y), v("par_hrp_z", s.par_hrp_z);
  }
  if (s.par_navigationandmotion) {
    v("par_nam_roll_bias", s.par_nam_roll_bias), v("par_nam_pitch_bias", s.par_nam_pitch_bias);
    v("par_nam_heave_bias", s.par_nam_heave_bias), v("par_nam_heading_bias", s.par_nam_heading_bias);
    v("par_nam_time_delay", s.par_nam_time_delay), v("par_nam_nav_x", s.par_nam_nav_x);
    v("par_nam_nav_y", s.par_nam_nav_y), v("par_nam_nav_z", s.par_nam_nav_z);
    v("par_nam_hrp_x", s.par_nam_hrp_x), v("par_nam_hrp_y", s.par_nam_hrp_y), v("par_nam_hrp_z", s.par_nam_hrp_z);
  }
  v("par_xdr_num_transducer", s.par_xdr_num_transducer);
  const int t = bounded(s.par_xdr_num_transducer, QZSYS_XSE_MAXTRANSDUCERS);
  for (int i = 0; i < t; i++) {
    // par_xdr_transducer and par_xdr_side are stored as char; value prints them as small signed
    // numbers, not as characters.
    v.at("par_xdr_sensorid", i, s.par_xdr_sensorid[i]), v.at("par_xdr_frequency", i, s.par_xdr_frequency[i]);
    v.at("par_xdr_transducer", i, s.par_xdr_transducer[i]), v.at("par_xdr_side", i, s.par_xdr_side[i]);
    v.at("par_xdr_roll", i, s.par_xdr_roll[i]), v.at("par_xdr_pitch", i, s.par_xdr_pitch[i]);
    v.at("par_xdr_azimuth", i, s.par_xdr_azimuth[i]), v.at("par_xdr_distance", i, s.par_xdr_distance[i]);
    v.at("par_xdr_x", i, s.par_xdr_x[i]), v.at("par_xdr_y", i, s.par_xdr_y[i]), v.at("par_xdr_z", i, s.par_xdr_z[i]);
    v.at("par_xdr_offset_roll", i, s.par_xdr_offset_roll[i]);
    v.at("par_xdr_offset_pitch", i, s.par_xdr_offset_pitch[i]);
    v.at("par_xdr_offset_azimuth", i, s.par_xdr_offset_azimuth[i]);
  }
  v("par_xdx_num_transducer", s.par_xdx_num_transducer);
  // This table has a count of its own and may be longer or shorter than the one above, so its
  // index must not be limited by t.
  const int u = bounded(s.par_xdx_num_transducer, QZSYS_XSE_MAXTRANSDUCERS);
  for (int i = 0; i < u; i++) {
    v.at("par_xdx_roll", i, s.par_xdx_roll[i]), v.at("par_xdx_pitch", i, s.par_xdx_pitch[i]);
    v.at("par_xdx_azimuth", i, s.par_xdx_azimuth[i]);
  }
}

// Each group has its own flag here, and the listing follows the ascending group ids that
// build_seabeam writes.
void seabeam(const Lines &v, const qzsys_xse &s) {
  v.header(s.sbm_source, s.sbm_sec, s.sbm_usec);
  if (s.sbm_group_properties) {
    v("sbm_ping", s.sbm_ping), v("sbm_ping_gain", s.sbm_ping_gain), v("sbm_pulse_width", s.sbm_pulse_width);
    v("sbm_transmit_power", s.sbm_transmit_power), v("sbm_pixel_width", s.sbm_pixel_width);
    v("sbm_swath_width", s.sbm_swath_width), v("sbm_time_slice", s.sbm_time_slice);
    v("sbm_depth_mode", s.sbm_depth_mode), v("sbm_beam_mode", s.sbm_beam_mode), v("sbm_ssv", s.sbm_ssv);
    v("sbm_frequency", s.sbm_frequency), v("sbm_bandwidth", s.sbm_bandwidth);
  }
  if (s.sbm_group_hrp) v("sbm_heave", s.sbm_heave), v("sbm_roll", s.sbm_roll), v("sbm_pitch", s.sbm_pitch);
  if (s.sbm_group_signal) {
    v("sbm_signal_beam", s.sbm_signal_beam), v("sbm_signal_count", s.sbm_signal_count);
    // The count line above shows the stored number, while only samples inside the array are
    // listed. The two differ when the store holds a count beyond QZSYS_XSE_MAXSAMPLES.
    v.all("sbm_signal_amp", s.sbm_signal_amp, bounded(s.sbm_signal_count, QZSYS_XSE_MAXSAMPLES));
  }
  if (s.sbm_group_message) {
    v("sbm_message_id", s.sbm_message_id), v("sbm_message_len", s.sbm_message_len);
    // Output ends at the first NUL, so a message with a NUL inside it shows fewer characters than
    // sbm_message_len says.
    v.text("sbm_message_txt", s.sbm_message_txt, QZSYS_XSE_MESSAGE_LENGTH);
  }
  if (s.sbm_group_sweepsegments) {
    v("sbm_sweep_direction", s.sbm_sweep_direction), v("sbm_sweep_azimuth", s.sbm_sweep_azimuth);
    v("sbm_sweep_segments", s.sbm_sweep_segments), v("sbm_sweep_seconds", s.sbm_sweep_seconds);
    v("sbm_sweep_micro", s.sbm_sweep_micro);
    v("sbm_sweep_extrapolateazimuth", s.sbm_sweep_extrapolateazimuth);
    v("sbm_sweep_interpolatedazimuth", s.sbm_sweep_interpolatedazimuth);
    v("sbm_sweep_extrapolatepitch", s.sbm_sweep_extrapolatepitch);
    v("sbm_sweep_interpolatedpitch", s.sbm_sweep_interpolatedpitch);
    v("sbm_sweep_extrapolateroll", s.sbm_sweep_extrapolateroll);
    v("sbm_sweep_interpolatedroll", s.sbm_sweep_interpolatedroll);
    v("sbm_sweep_stabilizedangle", s.sbm_sweep_stabilizedangle);
  }
  if (s.sbm_group_spacingmode) {
    v("sbm_spacing_mode", s.sbm_spacing_mode), v("sbm_spacing_equidistance", s.sbm_spacing_equidistance);
    v("sbm_spacing_equidistance_min", s.sbm_spacing_equidistance_min);
    v("sbm_spacing_equidistance_max", s.sbm_spacing_equidistance_max);
  }
}

// One line per beam of a per-beam group the frame holds.
template <typename Get>
void beams(const Lines &v, const qzsys_xse &s, int present, const char *field, Get &&get) {
  // The flag is tested before the count because mul_num_beams serves all groups listed through
  // this function and says nothing about which of them are present. The index printed is the
  // position in s.beams, not the beam number, which is the separate field listed as "beam".
  if (!present) return;
  const int n = bounded(s.mul_num_beams, QZSYS_XSE_MAXBEAMS);
  for (int i = 0; i < n; i++) v.at(field, i, get(s.beams[i]));
}

void multibeam(const Lines &v, const qzsys_xse &s) {
  using B = qzsys_xse_beam_struct;
  v.header(s.mul_source, s.mul_sec, s.mul_usec);
  v("mul_ping", s.mul_ping), v("mul_frequency", s.mul_frequency), v("mul_pulse", s.mul_pulse);
  v("mul_power", s.mul_power), v("mul_bandwidth", s.mul_bandwidth), v("mul_sample", s.mul_sample);
  v("mul_swath", s.mul_swath), v("mul_num_beams", s.mul_num_beams);
  // The store keeps one struct per beam, but each call picks one member with its lambda and runs
  // over all beams. The listing therefore goes by column: every tt line, then every quality line.
  beams(v, s, s.mul_group_beam, "beam", [](const B &b) { return b.beam; });
  beams(v, s, s.mul_group_tt, "tt", [](const B &b) { return b.tt; });
  beams(v, s, s.mul_group_quality, "quality", [](const B &b) { return b.quality; });
  beams(v, s, s.mul_group_amp, "amplitude", [](const B &b) { return b.amplitude; });
  beams(v, s, s.mul_group_delay, "delay", [](const B &b) { return b.delay; });
  beams(v, s, s.mul_group_lateral, "lateral", [](const B &b) { return b.lateral; });
  beams(v, s, s.mul_group_along, "along", [](const B &b) { return b.along; });
  beams(v, s, s.mul_group_depth, "depth", [](const B &b) { return b.depth; });
  beams(v, s, s.mul_group_angle, "angle", [](const B &b) { return b.angle; });
  beams(v, s, s.mul_group_heave, "heave", [](const B &b) { return b.heave; });
  beams(v, s, s.mul_group_roll, "roll", [](const B &b) { return b.roll; });
  beams(v, s, s.mul_group_pitch, "pitch", [](const B &b) { return b.pitch; });
  for (int g = 0; g < 3; g++) {
    // The gate number goes into the name and the beam number into the brackets, so gate 1 of beam
    // 5 is "gates1[5]". The string must outlive the call to beams, since only its pointer is
    // passed.
    const std::string gate = "gates" + std::to_string(g);
    beams(v, s, s.mul_group_gates, gate.c_str(), [g](const B &b) { return b.gates[g]; });
  }
  beams(v, s, s.mul_group_noise, "noise", [](const B &b) { return b.noise; });
  beams(v, s, s.mul_group_length, "length", [](const B &b) { return b.length; });
  beams(v, s, s.mul_group_hits, "hits", [](const B &b) { return b.hits; });
  beams(v, s, s.mul_group_heavereceive, "heavereceive", [](const B &b) { return b.heavereceive; });
  beams(v, s, s.mul_group_azimuth, "azimuth", [](const B &b) { return b.azimuth; });
  if (s.mul_group_properties) {
    v("mul_num_properties", s.mul_num_properties);
    const int n = bounded(s.mul_num_properties, QZSYS_XSE_MAXPROPERTIES);
    for (int i = 0; i < n; i++)
      v.at("mul_properties_type", i, s.mul_properties_type[i]),
          v.at("mul_properties_value", i, s.mul_properties_value[i]);
  }
  // Normalised amplitudes have their own beam count, so this block loops by itself instead of
  // calling beams, which would use mul_num_beams. With 100 beams and a count of 80 here, 80 pairs
  // are listed.
  if (s.mul_group_normamp) {
    v("mul_normamp_num_beams", s.mul_normamp_num_beams), v("mul_normamp_flags", s.mul_normamp_flags);
    v("mul_normamp_along_beamwidth", s.mul_normamp_along_beamwidth);
    v("mul_normamp_across_beamwidth", s.mul_normamp_across_beamwidth);
    const int n = bounded(s.mul_normamp_num_beams, QZSYS_XSE_MAXBEAMS);
    for (int i = 0; i < n; i++) v.at("normamp", i, s.beams[i].normamp), v.at("normamp_aux", i, s.beams[i].normamp_aux);
  }
  if (s.mul_group_qzsuitenav) {
    v("mul_lon", s.mul_lon), v("mul_lat", s.mul_lat), v("mul_heading", s.mul_heading), v("mul_speed", s.mul_speed);
  }
}

// Common form of the four sidescan groups that hold two settings, a count and one array of shorts.
// Labels are passed with their values, because the first setting is a sample time in two groups
// and a bin size in the others.
void series(const Lines &v, const char *a, int first, const char *b, int second, const char *count, int n,
            const char *samples, const short *values) {
  v(a, first), v(b, second), v(count, n);
  v.all(samples, values, bounded(n, QZSYS_XSE_MAXSAMPLES));
}

void sidescan(const Lines &v, const qzsys_xse &s) {
  v.header(s.sid_source, s.sid_sec, s.sid_usec);
  v("sid_ping", s.sid_ping), v("sid_frequency", s.sid_frequency), v("sid_pulse", s.sid_pulse);
  v("sid_power", s.sid_power), v("sid_bandwidth", s.sid_bandwidth), v("sid_sample", s.sid_sample);
  if (s.sid_group_avt)
    series(v, "sid_avt_sampleus", s.sid_avt_sampleus, "sid_avt_offset", s.sid_avt_offset, "sid_avt_num_samples",
           s.sid_avt_num_samples, "sid_avt_amp", s.sid_avt_amp);
  if (s.sid_group_pvt)
    series(v, "sid_pvt_sampleus", s.sid_pvt_sampleus, "sid_pvt_offset", s.sid_pvt_offset, "sid_pvt_num_samples",
           s.sid_pvt_num_samples, "sid_pvt_phase", s.sid_pvt_phase);
  if (s.sid_group_avl)
    series(v, "sid_avl_binsize", s.sid_avl_binsize, "sid_avl_offset", s.sid_avl_offset, "sid_avl_num_samples",
           s.sid_avl_num_samples, "sid_avl_amp", s.sid_avl_amp);
  if (s.sid_group_pvl)
    series(v, "sid_pvl_binsize", s.sid_pvl_binsize, "sid_pvl_offset", s.sid_pvl_offset, "sid_pvl_num_samples",
           s.sid_pvl_num_samples, "sid_pvl_phase", s.sid_pvl_phase);
  // Signal and complex groups carry a ping, channel, offset and sample value of their own before
  // the count, so they do not fit series and are written out in full.
  if (s.sid_group_signal) {
    v("sid_sig_ping", s.sid_sig_ping), v("sid_sig_channel", s.sid_sig_channel);
    v("sid_sig_offset", s.sid_sig_offset), v("sid_sig_sample", s.sid_sig_sample);
    v("sid_sig_num_samples", s.sid_sig_num_samples);
    v.all("sid_sig_phase", s.sid_sig_phase, bounded(s.sid_sig_num_samples, QZSYS_XSE_MAXSAMPLES));
  }
  if (s.sid_group_ping) {
    v("sid_png_pulse", s.sid_png_pulse), v("sid_png_startfrequency", s.sid_png_startfrequency);
    v("sid_png_endfrequency", s.sid_png_endfrequency), v("sid_png_duration", s.sid_png_duration);
    v("sid_png_mancode", s.sid_png_mancode), v("sid_png_pulseid", s.sid_png_pulseid);
    v.text("sid_png_pulsename", s.sid_png_pulsename, QZSYS_XSE_PULSENAME_LENGTH);
  }
  if (s.sid_group_complex) {
    v("sid_cmp_ping", s.sid_cmp_ping), v("sid_cmp_channel", s.sid_cmp_channel);
    v("sid_cmp_offset", s.sid_cmp_offset), v("sid_cmp_sample", s.sid_cmp_sample);
    v("sid_cmp_num_samples", s.sid_cmp_num_samples);
    const int n = bounded(s.sid_cmp_num_samples, QZSYS_XSE_MAXSAMPLES);
    // Real and imaginary parts sit in separate arrays under one count; listing them in pairs keeps
    // each complex sample together.
    for (int i = 0; i < n; i++)
      v.at("sid_cmp_real", i, s.sid_cmp_real[i]), v.at("sid_cmp_imaginary", i, s.sid_cmp_imaginary[i]);
  }
  if (s.sid_group_weighting) {
    v("sid_wgt_factorleft", s.sid_wgt_factorleft), v("sid_wgt_samplesleft", s.sid_wgt_samplesleft);
    v("sid_wgt_factorright", s.sid_wgt_factorright), v("sid_wgt_samplesright", s.sid_wgt_samplesright);
  }
}

}  // namespace

// The name is fixed to the rd form because walk_frame, used for reading, prints this heading. The
// group lines follow as the walk meets each group.
void dump_group_heading(std::FILE *out, DumpFrame frame) {
  std::fprintf(out, "\ndbg5  Groups read in SONARCORE function <qzr_l3xseraw_rd_%s>\n",
               kNames[static_cast<int>(frame)]);
}

void dump_group(std::FILE *out, int id, int size) {
  // The format is %-38s directly followed by "id:", not a conversion named sid. Padding "group:"
  // to 38 columns lines the id up with the values of the other lines.
  std::fprintf(out, "dbg5       %-38sid:%d size:%d\n", "group:", id, size);
}

// Readers call this after the walk, when the store is filled, and writers before they build the
// frame, so a frame that is then refused has still been listed.
void dump_values(std::FILE *out, bool writing, DumpFrame frame, const qzsys_xse &s) {
  std::fprintf(out, "\ndbg5  Values %s in SONARCORE function <qzr_l3xseraw_%s_%s>\n",
               writing ? "to be written" : "read", writing ? "wr" : "rd", kNames[static_cast<int>(frame)]);
  const Lines v(out);
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when DumpFrame grows. A new value also needs its name in kNames.
  switch (frame) {
    case DumpFrame::nav:
      nav(v, s);
      break;
    case DumpFrame::svp:
      svp(v, s);
      break;
    case DumpFrame::ship:
      ship(v, s);
      break;
    case DumpFrame::comment:
      v.header(s.com_source, s.com_sec, s.com_usec);
      v.text("comment", s.comment, QZSYS_XSE_COMMENT_LENGTH);
      break;
    case DumpFrame::seabeam:
      seabeam(v, s);
      break;
    case DumpFrame::multibeam:
      multibeam(v, s);
      break;
    case DumpFrame::sidescan:
      sidescan(v, s);
      break;
  }
}

}  // namespace qz::xse
