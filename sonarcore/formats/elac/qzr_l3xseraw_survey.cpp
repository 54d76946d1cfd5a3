// Format 94 survey frames: multibeam (6) and sidescan (5), decoded into and
// encoded from the XSE store.
#include <cmath>
#include <cstring>

#include "sonarcore/formats/elac/qzr_l3xseraw.h"
#include "sonarcore/formats/elac/qzr_l3xseraw_dump.hpp"
#include "sonarcore/formats/elac/xse_frames.hpp"
#include "sonarcore/formats/elac/xse_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::xse::Cursor;
using qz::xse::fitting;
using qz::xse::FrameBuilder;
using Beam = qzsys_xse_beam_struct;

// Limit on the absolute value of a beam depth in qzr_l3xseraw_rd_multibeam. A depth of 12000 or
// -12000 fails the read, while exactly 11000 passes.
constexpr double kMaxDepth = 11000.0;
// Consulted only for a beam whose depth already broke kMaxDepth; a heave beyond this in either
// direction is then set to zero.
constexpr double kMaxHeave = 100.0;
// Multiplied by travel time and by one half in derive_geometry, so the times are taken as two-way.
// No measured sound speed enters that calculation.
constexpr double kFixedSoundSpeed = 1500.0;

// The three fields are consecutive four-byte values starting at byte 12, so the order of the reads
// is the layout. Both frame kinds share this, each passing its own source and time fields.
void read_header(const unsigned char *f, int length, int &source, unsigned int &sec, unsigned int &usec) {
  Cursor c(f, 12, length);
  source = c.i32();
  sec = c.u32();
  usec = c.u32();
}

// One per-beam group: n, then n values of the field. Sets the beam count to
// the entries stored.
// The k entries that fit the frame are taken straight from the frame.
template <typename T, typename F>
void read_beams(const unsigned char *frame, Cursor &c, qzsys_xse &s, F &&store) {
  // The count is read as 32 bits but held in 64, so that multiplying it by the element size for
  // the skip below does not overflow an int.
  const long long n = c.i32();
  const int k = fitting(n, QZSYS_XSE_MAXBEAMS, c, sizeof(T));
  // The position is taken after the count has been read and before the skip, so it points at the
  // first value. It is an offset from the frame start, which is why callers must pass the same
  // frame the cursor was made from.
  const unsigned char *p = frame + c.pos();
  for (int i = 0; i < k; i++) store(s.beams[i], qz::get_be<T>(p + i * sizeof(T)));
  // The loop reads through p and leaves the cursor where it was, so the skip covers the whole
  // series, including values beyond the k stored. A group of 3 doubles moves it 24 bytes.
  c.skip(n * static_cast<long long>(sizeof(T)));
  // Each per-beam group overwrites this count, so the last one read decides it. The per-beam
  // writers and derive_geometry size their loops through beam_count, not from a count kept per
  // group.
  s.mul_num_beams = k;
}

// Counterpart of read_beams. T fixes the width on the wire and must be the same type the decoder
// uses for that id; the callback only picks the field.
template <typename T, typename F>
void write_beams(FrameBuilder &w, const qzsys_xse &s, int id, F &&value) {
  // The same n is written as the count and used as the loop limit, so the count in the frame
  // matches the values that follow it.
  const int n = qz::xse::beam_count(s);
  const long long g = w.begin_group(id);
  w.put<int32_t>(n);
  for (int i = 0; i < n; i++) w.put<T>(value(s.beams[i]));
  w.end_group(g);
}

// A sidescan series: two leading ints, n, n shorts.
void read_series(const unsigned char *frame, Cursor &c, int &first, int &second, int &count, short *samples) {
  // The meaning of the two leading ints depends on the group: a sample interval or a bin size
  // first, then an offset. The caller binds them to the right fields by reference.
  first = c.i32();
  second = c.i32();
  const long long n = c.i32();
  const int k = fitting(n, QZSYS_XSE_MAXSAMPLES, c, 2);
  const unsigned char *p = frame + c.pos();
  for (int i = 0; i < k; i++) samples[i] = qz::get_be<int16_t>(p + 2 * i);
  // As in read_beams, the samples were read without moving the cursor, so the full n shorts are
  // skipped even when fewer were kept.
  c.skip(n * 2);
  count = k;
}

// Mirrors read_series field for field; the order of the puts has to stay the same as the order of
// the reads there.
void write_series(FrameBuilder &w, int id, int first, int second, int count, const short *samples) {
  // The stored count is clamped so that a negative one writes an empty series and a large one
  // stops at the array's capacity. The clamped value is also what goes into the frame.
  const int n = std::clamp(count, 0, QZSYS_XSE_MAXSAMPLES);
  const long long g = w.begin_group(id);
  w.put<int32_t>(first);
  w.put<int32_t>(second);
  w.put<int32_t>(n);
  for (int i = 0; i < n; i++) w.put<int16_t>(samples[i]);
  w.end_group(g);
}

// Bin size of the amplitude-versus-lateral series from the swath width,
// once both frames of a ping are in and the frame gave none.
void derive_binsize(qzsys_xse &s) {
  // The two counts come from different frames: beams from the multibeam one, samples from the
  // sidescan one. With fewer than two of either there is no width to divide, and a positive bin
  // size already in the store is kept.
  const int nb = qz::xse::beam_count(s);
  const int ns = qz::xse::avl_count(s);
  if (nb <= 1 || ns <= 1 || s.sid_avl_binsize > 0) return;
  // The start values are deliberately reversed, so the first lateral within that range replaces
  // both. If nothing does, hi stays below lo and the check further down leaves the bin size alone.
  double lo = 9999999.9, hi = -9999999.9;
  for (int k = 0; k < nb; k++) {
    lo = std::min(lo, s.beams[k].lateral);
    hi = std::max(hi, s.beams[k].lateral);
  }
  // Only nonzero amplitudes are counted, so zero padding does not make the bins narrower. Zeros
  // between real samples are left out as well.
  int m = 0;
  for (int i = 0; i < ns; i++)
    if (s.sid_avl_amp[i] != 0) m++;
  // m samples span m - 1 intervals, hence the need for more than one. Laterals from -50 to 50 with
  // 101 nonzero samples give 100 / 100 * 1000 = 1000.
  if (hi > lo && m > 1) {
    const double bin = (hi - lo) / (m - 1) * 1000.0;
    // Converting a double outside the int range is undefined in C++, so a larger result is dropped
    // and the field keeps its value. The cast truncates: 1428.57 becomes 1428.
    if (bin < 2147483647.0) s.sid_avl_binsize = static_cast<int>(bin);
  }
}

// Handles one group of a multibeam frame, called back from walk_frame with the cursor on the
// group's data. A true result means the id was handled, false that it is not known here. Apart
// from group 1, a decoded group also sets its mul_group flag, which build_multibeam later uses to
// decide whether to write it.
bool decode_multibeam_group(const unsigned char *frame, int id, int size, Cursor &c, qzsys_xse &s) {
  (void)size;
  switch (id) {
    case 1:
      s.mul_ping = c.i32();
      s.mul_frequency = c.f32();
      s.mul_pulse = c.f32();
      s.mul_power = c.f32();
      s.mul_bandwidth = c.f32();
      s.mul_sample = c.f32();
      s.mul_swath = c.f32();
      return true;
    case 2: read_beams<int16_t>(frame, c, s, [](Beam &b, int16_t v) { b.beam = v; }); s.mul_group_beam = 1; return true;
    case 3: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.tt = v; }); s.mul_group_tt = 1; return true;
    // Plain char may be signed or unsigned depending on the platform, so the value goes through
    // int8_t here and again when written.
    case 4: read_beams<int8_t>(frame, c, s, [](Beam &b, int8_t v) { b.quality = static_cast<char>(v); }); s.mul_group_quality = 1; return true;
    case 5: read_beams<int16_t>(frame, c, s, [](Beam &b, int16_t v) { b.amplitude = v; }); s.mul_group_amp = 1; return true;
    case 6: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.delay = v; }); s.mul_group_delay = 1; return true;
    case 7: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.lateral = v; }); s.mul_group_lateral = 1; return true;
    case 8: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.along = v; }); s.mul_group_along = 1; return true;
    case 9: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.depth = v; }); s.mul_group_depth = 1; return true;
    case 10: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.angle = v; }); s.mul_group_angle = 1; return true;
    case 11: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.heave = v; }); s.mul_group_heave = 1; return true;
    case 12: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.roll = v; }); s.mul_group_roll = 1; return true;
    case 13: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.pitch = v; }); s.mul_group_pitch = 1; return true;
    // Gates hold several values per beam, so they do not fit read_beams. The 24 bytes per beam are
    // three doubles and must agree with the size of the gates array.
    case 14: {
      const long long n = c.i32();
      const int k = fitting(n, QZSYS_XSE_MAXBEAMS, c, 24);
      for (int i = 0; i < k; i++)
        for (double &g : s.beams[i].gates) g = c.f64();
      // Here the loop reads through the cursor, which has already passed k entries, so only the
      // remaining n - k are skipped. Skipping n, as read_beams does, would run past the end of the
      // series.
      c.skip((n - k) * 24);
      s.mul_num_beams = k;
      s.mul_group_gates = 1;
      return true;
    }
    case 15: read_beams<float>(frame, c, s, [](Beam &b, float v) { b.noise = v; }); s.mul_group_noise = 1; return true;
    case 16: read_beams<float>(frame, c, s, [](Beam &b, float v) { b.length = v; }); s.mul_group_length = 1; return true;
    case 17: read_beams<int32_t>(frame, c, s, [](Beam &b, int32_t v) { b.hits = v; }); s.mul_group_hits = 1; return true;
    case 18: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.heavereceive = v; }); s.mul_group_heavereceive = 1; return true;
    case 19: read_beams<double>(frame, c, s, [](Beam &b, double v) { b.azimuth = v; }); s.mul_group_azimuth = 1; return true;
    case 20: {
      const long long n = c.i32();
      // Ten bytes per property: a two-byte type followed by an eight-byte value.
      const int k = fitting(n, QZSYS_XSE_MAXPROPERTIES, c, 10);
      for (int i = 0; i < k; i++) {
        s.mul_properties_type[i] = c.i16();
        s.mul_properties_value[i] = c.f64();
      }
      // Properties beyond the array's capacity must be passed over before the reserved bytes are
      // read, since those follow the complete list.
      c.skip((n - k) * 10);
      s.mul_num_properties = k;
      c.bytes(s.mul_properties_reserved, sizeof(s.mul_properties_reserved));
      s.mul_group_properties = 1;
      return true;
    }
    // The count comes first, but the flags and two beam widths stand between it and the values, so
    // fitting is called only after they are read. The room it measures then starts at the first
    // amplitude.
    case 21: {
      const long long n = c.i32();
      s.mul_normamp_flags = c.i32();
      s.mul_normamp_along_beamwidth = c.f32();
      s.mul_normamp_across_beamwidth = c.f32();
      const int k = fitting(n, QZSYS_XSE_MAXBEAMS, c, 2);
      for (int i = 0; i < k; i++) s.beams[i].normamp = c.i16();
      c.skip((n - k) * 2);
      // Flags of zero mean a single auxiliary value for the whole group, which is copied to the k
      // beams kept. Otherwise there is one float per beam: with n = 3 the group holds 6 bytes of
      // amplitudes and then 12 bytes of floats.
      if (s.mul_normamp_flags == 0) {
        const float aux = c.f32();
        for (int i = 0; i < k; i++) s.beams[i].normamp_aux = aux;
      } else {
        for (int i = 0; i < k; i++) s.beams[i].normamp_aux = c.f32();
        c.skip((n - k) * 4);
      }
      // This group has its own count and leaves mul_num_beams untouched, so it may cover a
      // different number of beams than the other groups.
      s.mul_normamp_num_beams = k;
      s.mul_group_normamp = 1;
      return true;
    }
    case 99:
      s.mul_lon = c.f64();
      s.mul_lat = c.f64();
      s.mul_heading = c.f64();
      s.mul_speed = c.f64();
      s.mul_group_qzsuitenav = 1;
      return true;
    default:
      return false;
  }
}

// Beam geometry from travel times and angles when the frame gave no depths.
void derive_geometry(int verbose, qzsys_xse &s) {
  // Setting the flags makes the derived values count as if the frame had carried them: the depth
  // check in the reader runs on them and build_multibeam writes groups 7, 8 and 9.
  s.mul_group_lateral = s.mul_group_along = s.mul_group_depth = 1;
  const int n = qz::xse::beam_count(s);
  for (int k = 0; k < n; k++) {
    Beam &b = s.beams[k];
    double theta = 0.0, phi = 0.0;
    int error = QZ_ERROR_NONE;
    // The stored pitch and angle are in radians while this call works in degrees, so both are
    // converted, and the angle is turned into its complement to 90. The returned theta and phi go
    // back to radians for the sines below.
    qz_rollpitch_to_takeoff(verbose, b.pitch * qz::xse::kRtd, 90.0 - b.angle * qz::xse::kRtd, &theta, &phi, &error);
    // Half the two-way path. A travel time of 2.0 gives a range of 1500, and with theta at 0 that
    // becomes a depth of 1500 and a lateral of 0.
    const double r = b.tt * kFixedSoundSpeed * 0.5;
    const double st = std::sin(theta * qz::xse::kDtr), ct = std::cos(theta * qz::xse::kDtr);
    const double sp = std::sin(phi * qz::xse::kDtr), cp = std::cos(phi * qz::xse::kDtr);
    b.lateral = r * st * cp;
    // The second term shifts the beam along track by half the distance covered at ground speed
    // during its delay. The speed comes from the store's navigation fields, not from this frame.
    b.along = r * st * sp + s.nav_speed_ground * 0.5 * b.delay;
    b.depth = r * ct;
  }
}

// Sidescan counterpart of decode_multibeam_group, with the same contract for its return value.
// Group ids are numbered separately for the two frame kinds, so id 2 here is a sample series and
// not beam numbers.
bool decode_sidescan_group(const unsigned char *frame, int id, int size, Cursor &c, qzsys_xse &s) {
  switch (id) {
    case 1:
      s.sid_ping = c.i32();
      s.sid_frequency = c.f32();
      s.sid_pulse = c.f32();
      s.sid_power = c.f32();
      s.sid_bandwidth = c.f32();
      s.sid_sample = c.f32();
      return true;
    case 2: read_series(frame, c, s.sid_avt_sampleus, s.sid_avt_offset, s.sid_avt_num_samples, s.sid_avt_amp); s.sid_group_avt = 1; return true;
    case 3: read_series(frame, c, s.sid_pvt_sampleus, s.sid_pvt_offset, s.sid_pvt_num_samples, s.sid_pvt_phase); s.sid_group_pvt = 1; return true;
    case 4: read_series(frame, c, s.sid_avl_binsize, s.sid_avl_offset, s.sid_avl_num_samples, s.sid_avl_amp); s.sid_group_avl = 1; return true;
    case 5: read_series(frame, c, s.sid_pvl_binsize, s.sid_pvl_offset, s.sid_pvl_num_samples, s.sid_pvl_phase); s.sid_group_pvl = 1; return true;
    case 6: {
      s.sid_sig_ping = c.i32();
      s.sid_sig_channel = c.i32();
      s.sid_sig_offset = c.f64();
      s.sid_sig_sample = c.f64();
      const long long n = c.i32();
      // Called after the four fields and the count have been consumed, so the room left is
      // measured from the first sample.
      const int k = fitting(n, QZSYS_XSE_MAXSAMPLES, c, 2);
      for (int i = 0; i < k; i++) s.sid_sig_phase[i] = c.i16();
      c.skip((n - k) * 2);
      s.sid_sig_num_samples = k;
      s.sid_group_signal = 1;
      return true;
    }
    case 7: {
      s.sid_png_pulse = c.u32();
      s.sid_png_startfrequency = c.f64();
      s.sid_png_endfrequency = c.f64();
      s.sid_png_duration = c.f64();
      s.sid_png_mancode = c.i32();
      s.sid_png_pulseid = c.i32();
      // The name fills the rest of the group; a longer one is cut to fit.
      const int len = std::max(0, size - 40);
      // Clearing the array first removes what remains of a longer name from an earlier ping, and
      // leaves zeros after the new one.
      std::memset(s.sid_png_pulsename, 0, sizeof(s.sid_png_pulsename));
      // One byte less than the full length is copied at most. A group size of 52 gives a name of
      // 12 bytes; whatever was not kept is skipped so the cursor ends up behind the name.
      const int kept = c.bytes(s.sid_png_pulsename, std::min(len, QZSYS_XSE_PULSENAME_LENGTH - 1));
      c.skip(len - kept);
      s.sid_group_ping = 1;
      return true;
    }
    case 8: {
      s.sid_cmp_ping = c.i32();
      s.sid_cmp_channel = c.i32();
      s.sid_cmp_offset = c.f64();
      s.sid_cmp_sample = c.f64();
      const long long n = c.i32();
      // Each complex sample takes four bytes, a real short followed by its imaginary short, so the
      // pairs are interleaved rather than stored as two runs.
      const int k = fitting(n, QZSYS_XSE_MAXSAMPLES, c, 4);
      for (int i = 0; i < k; i++) {
        s.sid_cmp_real[i] = c.i16();
        s.sid_cmp_imaginary[i] = c.i16();
      }
      c.skip((n - k) * 4);
      s.sid_cmp_num_samples = k;
      s.sid_group_complex = 1;
      return true;
    }
    case 9:
      s.sid_wgt_factorleft = c.i16();
      s.sid_wgt_samplesleft = c.i32();
      s.sid_wgt_factorright = c.i16();
      s.sid_wgt_samplesright = c.i32();
      s.sid_group_weighting = 1;
      return true;
    default:
      return false;
  }
}

// Writes the store as one multibeam frame, groups in ascending id order. It only reads the store
// and sends its output to the builder, so multibeam_length can run the same code just to measure.
// A new group needs a branch here and a case in decode_multibeam_group with identical field order
// and widths.
void build_multibeam(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(6, s.mul_source, s.mul_sec, s.mul_usec);
  long long g = w.begin_group(1);
  w.put<int32_t>(s.mul_ping);
  // The width written follows from the type of v. These are floats, so the group holds 4 + 6 * 4 =
  // 28 bytes of data; a double added to this list would not fit the reader's f32 calls.
  for (float v : {s.mul_frequency, s.mul_pulse, s.mul_power, s.mul_bandwidth, s.mul_sample, s.mul_swath}) w.put(v);
  w.end_group(g);
  if (s.mul_group_beam) write_beams<int16_t>(w, s, 2, [](const Beam &b) { return b.beam; });
  if (s.mul_group_tt) write_beams<double>(w, s, 3, [](const Beam &b) { return b.tt; });
  if (s.mul_group_quality) write_beams<int8_t>(w, s, 4, [](const Beam &b) { return static_cast<int8_t>(b.quality); });
  if (s.mul_group_amp) write_beams<int16_t>(w, s, 5, [](const Beam &b) { return b.amplitude; });
  if (s.mul_group_delay) write_beams<double>(w, s, 6, [](const Beam &b) { return b.delay; });
  if (s.mul_group_lateral) write_beams<double>(w, s, 7, [](const Beam &b) { return b.lateral; });
  if (s.mul_group_along) write_beams<double>(w, s, 8, [](const Beam &b) { return b.along; });
  if (s.mul_group_depth) write_beams<double>(w, s, 9, [](const Beam &b) { return b.depth; });
  if (s.mul_group_angle) write_beams<double>(w, s, 10, [](const Beam &b) { return b.angle; });
  if (s.mul_group_heave) write_beams<double>(w, s, 11, [](const Beam &b) { return b.heave; });
  if (s.mul_group_roll) write_beams<double>(w, s, 12, [](const Beam &b) { return b.roll; });
  if (s.mul_group_pitch) write_beams<double>(w, s, 13, [](const Beam &b) { return b.pitch; });
  // Written out by hand because write_beams puts a single value per beam.
  if (s.mul_group_gates) {
    const int n = qz::xse::beam_count(s);
    g = w.begin_group(14);
    w.put<int32_t>(n);
    for (int i = 0; i < n; i++)
      for (double v : s.beams[i].gates) w.put(v);
    w.end_group(g);
  }
  if (s.mul_group_noise) write_beams<float>(w, s, 15, [](const Beam &b) { return b.noise; });
  if (s.mul_group_length) write_beams<float>(w, s, 16, [](const Beam &b) { return b.length; });
  if (s.mul_group_hits) write_beams<int32_t>(w, s, 17, [](const Beam &b) { return b.hits; });
  if (s.mul_group_heavereceive) write_beams<double>(w, s, 18, [](const Beam &b) { return b.heavereceive; });
  if (s.mul_group_azimuth) write_beams<double>(w, s, 19, [](const Beam &b) { return b.azimuth; });
  if (s.mul_group_properties) {
    // The count is limited to the array's capacity before it is written, so the loop stays within
    // both property arrays.
    const int n = std::clamp(s.mul_num_properties, 0, QZSYS_XSE_MAXPROPERTIES);
    g = w.begin_group(20);
    w.put<int32_t>(n);
    for (int i = 0; i < n; i++) {
      w.put<int16_t>(s.mul_properties_type[i]);
      w.put<double>(s.mul_properties_value[i]);
    }
    w.bytes(s.mul_properties_reserved, sizeof(s.mul_properties_reserved));
    w.end_group(g);
  }
  // Uses the group's own beam count, not beam_count, matching how the decoder stored it.
  if (s.mul_group_normamp) {
    const int n = std::clamp(s.mul_normamp_num_beams, 0, QZSYS_XSE_MAXBEAMS);
    g = w.begin_group(21);
    w.put<int32_t>(n);
    w.put<int32_t>(s.mul_normamp_flags);
    w.put<float>(s.mul_normamp_along_beamwidth);
    w.put<float>(s.mul_normamp_across_beamwidth);
    for (int i = 0; i < n; i++) w.put<int16_t>(s.beams[i].normamp);
    // The decoder copied a shared auxiliary value to the beams it kept, so the first beam can
    // stand for them when the flags are zero.
    if (s.mul_normamp_flags == 0)
      w.put<float>(s.beams[0].normamp_aux);
    else
      for (int i = 0; i < n; i++) w.put<float>(s.beams[i].normamp_aux);
    w.end_group(g);
  }
  if (s.mul_group_qzsuitenav) {
    g = w.begin_group(99);
    for (double v : {s.mul_lon, s.mul_lat, s.mul_heading, s.mul_speed}) w.put(v);
    w.end_group(g);
  }
  w.end_frame();
}

// Writes the sidescan half of the store as a frame of its own, under the same rules as
// build_multibeam. Group 1 carries no flag and is written unconditionally; the others depend on
// their sid_group flags.
void build_sidescan(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(5, s.sid_source, s.sid_sec, s.sid_usec);
  long long g = w.begin_group(1);
  w.put<int32_t>(s.sid_ping);
  for (float v : {s.sid_frequency, s.sid_pulse, s.sid_power, s.sid_bandwidth, s.sid_sample}) w.put(v);
  w.end_group(g);
  // Groups 2 to 5 share one layout and differ only in the fields passed, so the two ints must be
  // given in the order in which the decoder binds them.
  if (s.sid_group_avt) write_series(w, 2, s.sid_avt_sampleus, s.sid_avt_offset, s.sid_avt_num_samples, s.sid_avt_amp);
  if (s.sid_group_pvt) write_series(w, 3, s.sid_pvt_sampleus, s.sid_pvt_offset, s.sid_pvt_num_samples, s.sid_pvt_phase);
  if (s.sid_group_avl) write_series(w, 4, s.sid_avl_binsize, s.sid_avl_offset, s.sid_avl_num_samples, s.sid_avl_amp);
  if (s.sid_group_pvl) write_series(w, 5, s.sid_pvl_binsize, s.sid_pvl_offset, s.sid_pvl_num_samples, s.sid_pvl_phase);
  if (s.sid_group_signal) {
    const int n = std::clamp(s.sid_sig_num_samples, 0, QZSYS_XSE_MAXSAMPLES);
    g = w.begin_group(6);
    w.put<int32_t>(s.sid_sig_ping);
    w.put<int32_t>(s.sid_sig_channel);
    w.put<double>(s.sid_sig_offset);
    w.put<double>(s.sid_sig_sample);
    w.put<int32_t>(n);
    for (int i = 0; i < n; i++) w.put<int16_t>(s.sid_sig_phase[i]);
    w.end_group(g);
  }
  if (s.sid_group_ping) {
    g = w.begin_group(7);
    w.put<uint32_t>(s.sid_png_pulse);
    w.put<double>(s.sid_png_startfrequency);
    w.put<double>(s.sid_png_endfrequency);
    w.put<double>(s.sid_png_duration);
    w.put<int32_t>(s.sid_png_mancode);
    w.put<int32_t>(s.sid_png_pulseid);
    // The length ends at the first zero byte or at the limit, so a name that fills the array
    // without a terminator does not run on into the next field.
    const long long len =
        static_cast<long long>(strnlen(s.sid_png_pulsename, QZSYS_XSE_PULSENAME_LENGTH - 1));
    w.bytes(s.sid_png_pulsename, len);
    w.put<int8_t>(0);
    if (len % 2 != 0) w.put<int8_t>(0);
    w.end_group(g);
  }
  if (s.sid_group_complex) {
    const int n = std::clamp(s.sid_cmp_num_samples, 0, QZSYS_XSE_MAXSAMPLES);
    g = w.begin_group(8);
    w.put<int32_t>(s.sid_cmp_ping);
    w.put<int32_t>(s.sid_cmp_channel);
    w.put<double>(s.sid_cmp_offset);
    w.put<double>(s.sid_cmp_sample);
    w.put<int32_t>(n);
    for (int i = 0; i < n; i++) {
      w.put<int16_t>(s.sid_cmp_real[i]);
      w.put<int16_t>(s.sid_cmp_imaginary[i]);
    }
    w.end_group(g);
  }
  // Fixed layout without a count: two bytes, four bytes, then the same pair for the right side, 12
  // bytes in total.
  if (s.sid_group_weighting) {
    g = w.begin_group(9);
    w.put<int16_t>(s.sid_wgt_factorleft);
    w.put<int32_t>(s.sid_wgt_samplesleft);
    w.put<int16_t>(s.sid_wgt_factorright);
    w.put<int32_t>(s.sid_wgt_samplesright);
    w.end_group(g);
  }
  w.end_frame();
}

// Shared end of the two write entry points. buffer_size is output only and does not tell the
// capacity, so the caller's buffer must already hold as many bytes as multibeam_length or
// sidescan_length reports for the same store.
template <typename Build>
int finish_frame(int *buffer_size, char *buffer, const qzsys_xse &s, Build &&build, int *error) {
  FrameBuilder w(reinterpret_cast<unsigned char *>(buffer));
  build(w, s);
  // A frame the builder reports as not readable is turned into a failure with size zero, so the
  // caller has no length with which to pass on the bytes already placed in the buffer.
  if (!w.readable()) {
    *buffer_size = 0;
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  *buffer_size = static_cast<int>(w.length());
  return QZ_SUCCESS;
}

}  // namespace

namespace qz::xse {

// Runs the real build function on a builder without a buffer, so nothing is stored and only the
// length is kept. Because the writer uses the same function, the two agree as long as the store is
// not changed in between.
long long multibeam_length(const qzsys_xse &s) {
  FrameBuilder w(nullptr);
  build_multibeam(w, s);
  return w.length();
}

// Same measuring pass for the sidescan frame; the result depends on the group flags and counts in
// the store at the time of the call.
long long sidescan_length(const qzsys_xse &s) {
  FrameBuilder w(nullptr);
  build_sidescan(w, s);
  return w.length();
}

}  // namespace qz::xse

extern "C" {

// Decodes a multibeam frame into the store, then fills in what can be derived, checks depths and
// settles the bin size. The order matters: the depth check and the bin size both use values that
// derive_geometry may have just produced.
int qzr_l3xseraw_rd_multibeam(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.mul_source, s.mul_sec, s.mul_usec);
  // The group flags still describe the previous ping at this point. They are cleared before the
  // walk so that a group absent from this frame is not taken as present; a stale depth flag, for
  // instance, would stop derive_geometry from running. The beam values themselves are not reset.
  int *flags[] = {&s.mul_group_beam,   &s.mul_group_tt,       &s.mul_group_quality,      &s.mul_group_amp,
                  &s.mul_group_delay,  &s.mul_group_lateral,  &s.mul_group_along,        &s.mul_group_depth,
                  &s.mul_group_angle,  &s.mul_group_heave,    &s.mul_group_roll,         &s.mul_group_pitch,
                  &s.mul_group_gates,  &s.mul_group_noise,    &s.mul_group_length,       &s.mul_group_hits,
                  &s.mul_group_heavereceive, &s.mul_group_azimuth, &s.mul_group_properties, &s.mul_group_normamp,
                  &s.mul_group_qzsuitenav};
  for (int *flag : flags) *flag = 0;
  // The lambda hands on f next to the cursor because read_beams reads by absolute offset into the
  // frame.
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::multibeam, f, buffer_size, [&](int id, int size, Cursor &c) { return decode_multibeam_group(f, id, size, c, s); });

  // Heave and roll are not used in the calculation, but the geometry is derived only when they
  // came with the frame too. Laterals and along-track values that arrived without depths are
  // overwritten.
  if (s.mul_group_tt && s.mul_group_angle && s.mul_group_heave && s.mul_group_roll && s.mul_group_pitch &&
      !s.mul_group_depth)
    derive_geometry(verbose, s);
  int status = QZ_SUCCESS;
  if (s.mul_group_depth) {
    const int n = qz::xse::beam_count(s);
    // The loop goes on after a bad depth, so the remaining beams are checked as well. A beam with
    // depth 12000 and heave 150 fails the read and has its heave set to 0, while its depth stays
    // as decoded.
    for (int k = 0; k < n; k++) {
      Beam &b = s.beams[k];
      if (std::fabs(b.depth) > kMaxDepth) {
        status = QZ_FAILURE;
        *error = QZ_ERROR_UNINTELLIGIBLE;
        if (std::fabs(b.heave) > kMaxHeave) b.heave = 0.0;
      }
    }
  }
  // The two frames of a ping may come in either order. Each reader tests for the other's frame, so
  // whichever is read second does the calculation, after the laterals are final.
  if (s.sid_frame) derive_binsize(s);
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::multibeam, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_multibeam", status, error);
}
// The body is a function-level try block, and this macro supplies its handler, so it has to follow
// the closing brace directly.
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_sidescan(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.sid_source, s.sid_sec, s.sid_usec);
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::sidescan, f, buffer_size, [&](int id, int size, Cursor &c) { return decode_sidescan_group(f, id, size, c, s); });
  // Mirror of the check in the multibeam reader, for the case where the beams came first.
  if (s.mul_frame) derive_binsize(s);
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::sidescan, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_sidescan", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_multibeam(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  // The dump comes before the frame is built, so the values are shown even if the build then
  // fails. The readers dump after decoding instead.
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::multibeam, *static_cast<const qzsys_xse *>(store_ptr));
  const int status =
      finish_frame(buffer_size, buffer, *static_cast<const qzsys_xse *>(store_ptr), build_multibeam, error);
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_multibeam", status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_sidescan(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  // The true argument marks the values as output, where the readers pass false.
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::sidescan, *static_cast<const qzsys_xse *>(store_ptr));
  const int status =
      finish_frame(buffer_size, buffer, *static_cast<const qzsys_xse *>(store_ptr), build_sidescan, error);
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_sidescan", status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
