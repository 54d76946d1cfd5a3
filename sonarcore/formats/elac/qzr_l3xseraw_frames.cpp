// Format 94 frames other than the survey pair: navigation (1), sound
// velocity (2), ship (4), seabeam (13) and comment (99).
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/elac/qzr_l3xseraw.h"
#include "sonarcore/formats/elac/qzr_l3xseraw_dump.hpp"
#include "sonarcore/formats/elac/xse_frames.hpp"
#include "sonarcore/formats/elac/xse_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_status.h"

namespace {

using qz::xse::Cursor;
using qz::xse::fitting;
using qz::xse::FrameBuilder;

// Moves five kinds of frame between packed bytes and the fields of a qzsys_xse store. A reader
// takes the source and times from offset 12 here, then walk_frame passes each group's id and
// cursor to a decode function, which fills fields and, for many groups, a flag or a count. In the
// other direction finish_frame runs a build function on a FrameBuilder, and those flags and counts
// select the groups written. Decoder and builder must agree on the order and width of a group's
// fields, because the bytes carry no names.
void read_header(const unsigned char *f, int length, int &source, unsigned int &sec, unsigned int &usec) {
  Cursor c(f, 12, length);
  source = c.i32();
  sec = c.u32();
  usec = c.u32();
}

// A count-prefixed table of doubles: entries beyond the table are skipped.
int read_doubles(Cursor &c, double *table, int capacity) {
  // Held in 64 bits so that the skip distance below cannot overflow: a count of 2,000,000,000
  // times 8 is far beyond a 32-bit int.
  const long long n = c.i32();
  const int k = fitting(n, capacity, c, 8);
  for (int i = 0; i < k; i++) table[i] = c.f64();
  // Moves past the entries that were not stored, 80 bytes for ten of them, so whatever follows the
  // table in the group is read from the right place. The caller receives k, the number really in
  // the table, not the count from the frame.
  c.skip((n - k) * 8);
  return k;
}

// Takes 4 bytes for the count and 8 for each entry, so 3 entries need 28. The count is trusted to
// lie within the table; build_svp clamps it before calling.
void write_doubles(FrameBuilder &w, int count, const double *table) {
  w.put<int32_t>(count);
  for (int i = 0; i < count; i++) w.put<double>(table[i]);
}

// Copies a text of n bytes into a field of `capacity` bytes, cut to leave
// room for its NUL; the bytes that do not fit are skipped. Returns the length kept.
int read_text(Cursor &c, long long n, char *field, int capacity) {
  // One byte is held back for the NUL and a negative length becomes 0. With an 8-byte field and a
  // 12-byte text, want is 7, and the skip below passes the other 5.
  const int want = static_cast<int>(std::clamp<long long>(n, 0, capacity - 1));
  // Clearing the whole field first supplies the NUL and removes the tail of a longer text left
  // there by an earlier frame.
  std::memset(field, 0, static_cast<size_t>(capacity));
  const int kept = c.bytes(field, want);
  // Uses the number of bytes really copied, not the number wanted, so that copy and skip together
  // always cover n bytes and the fields behind the text stay aligned.
  c.skip(n - kept);
  return kept;
}

// ---- navigation ----

bool decode_nav_group(int id, Cursor &c, qzsys_xse &s) {
  // Each case reads its fields in frame order, since every read moves the cursor, and then raises
  // the flag that dump and build_nav test. An id that is not listed changes nothing in the store
  // and is reported with false.
  switch (id) {
    case 1: s.nav_quality = c.i32(); s.nav_status = c.i32(); s.nav_group_quality = 1; return true;
    case 2:
      // The stored length is the one kept after cutting, not the one in the frame, so it matches
      // the text in the field and build_nav can write both back unchanged.
      s.nav_description_len = read_text(c, c.i32(), s.nav_description, QZSYS_XSE_DESCRIPTION_LENGTH);
      s.nav_x = c.f64();
      s.nav_y = c.f64();
      s.nav_z = c.f64();
      s.nav_group_position = 1;
      return true;
    case 3:
      // This payload is packed without padding: 2 + 1 + 4 + 4 + 4 makes 15 bytes. The values after
      // the single byte are unaligned, so they are taken one by one rather than by laying a struct
      // over the bytes.
      s.nav_group3_short = c.i16();
      s.nav_group3_byte = static_cast<char>(c.i8());
      s.nav_group3_value1 = c.f32();
      s.nav_group3_value2 = c.f32();
      s.nav_group3_int = c.i32();
      s.nav_group_3 = 1;
      return true;
    case 4: s.nav_speed_ground = c.f64(); s.nav_course_ground = c.f64(); s.nav_group_ground = 1; return true;
    case 5: s.nav_speed_water = c.f64(); s.nav_course_water = c.f64(); s.nav_group_water = 1; return true;
    case 6:
      // The number of values comes from the array's size in the store, and build_nav loops over
      // the same array, so changing that size changes the frame layout on both sides.
      for (double &v : s.nav_group6_value) v = c.f64();
      s.nav_group_6 = 1;
      return true;
    case 7: s.nav_hrp_heave = c.f64(); s.nav_hrp_roll = c.f64(); s.nav_hrp_pitch = c.f64(); s.nav_group_hrp = 1; return true;
    case 8: s.nav_heave = c.f64(); s.nav_group_heave = 1; return true;
    case 9: s.nav_roll = c.f64(); s.nav_group_roll = 1; return true;
    case 10: s.nav_pitch = c.f64(); s.nav_group_pitch = 1; return true;
    case 11: s.nav_heading = c.f64(); s.nav_group_heading = 1; return true;
    case 12: s.nav_speed = c.f64(); s.nav_group_speed = 1; return true;
    case 13:
      for (float &v : s.nav_group13_value) v = c.f32();
      s.nav_group_13 = 1;
      return true;
    default: return false;
  }
}

void build_nav(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(1, s.nav_source, s.nav_sec, s.nav_usec);
  // Writes one optional group; when the flag is 0 neither the group nor its payload is produced.
  // The value returned by begin_group has to go back to end_group, which closes that same group.
  auto group = [&](bool present, int id, auto &&payload) {
    if (!present) return;
    const long long g = w.begin_group(id);
    payload();
    w.end_group(g);
  };
  group(s.nav_group_quality, 1, [&] { w.put<int32_t>(s.nav_quality); w.put<int32_t>(s.nav_status); });
  group(s.nav_group_position, 2, [&] {
    // The same limit as read_text applies, capacity less one, so a description that was read is
    // written back whole. A negative length gives a count of 0 and no text bytes.
    const int n = std::clamp(s.nav_description_len, 0, QZSYS_XSE_DESCRIPTION_LENGTH - 1);
    w.put<int32_t>(n);
    w.bytes(s.nav_description, n);
    // Without a type argument put takes the width from the field itself. The declared types in the
    // store are thus part of the frame layout: turning one of these doubles into a float would
    // shift everything behind it.
    w.put(s.nav_x);
    w.put(s.nav_y);
    w.put(s.nav_z);
  });
  group(s.nav_group_3, 3, [&] {
    w.put<int16_t>(s.nav_group3_short);
    // The store keeps this as plain char, so it is converted to the signed 8-bit type that the
    // decoder reads.
    w.put<int8_t>(static_cast<int8_t>(s.nav_group3_byte));
    w.put(s.nav_group3_value1);
    w.put(s.nav_group3_value2);
    w.put<int32_t>(s.nav_group3_int);
  });
  group(s.nav_group_ground, 4, [&] { w.put(s.nav_speed_ground); w.put(s.nav_course_ground); });
  group(s.nav_group_water, 5, [&] { w.put(s.nav_speed_water); w.put(s.nav_course_water); });
  group(s.nav_group_6, 6, [&] { for (double v : s.nav_group6_value) w.put(v); });
  group(s.nav_group_hrp, 7, [&] { w.put(s.nav_hrp_heave); w.put(s.nav_hrp_roll); w.put(s.nav_hrp_pitch); });
  group(s.nav_group_heave, 8, [&] { w.put(s.nav_heave); });
  group(s.nav_group_roll, 9, [&] { w.put(s.nav_roll); });
  group(s.nav_group_pitch, 10, [&] { w.put(s.nav_pitch); });
  group(s.nav_group_heading, 11, [&] { w.put(s.nav_heading); });
  group(s.nav_group_speed, 12, [&] { w.put(s.nav_speed); });
  group(s.nav_group_13, 13, [&] { for (float v : s.nav_group13_value) w.put(v); });
  w.end_frame();
}

// ---- sound velocity ----

bool decode_svp_group(int id, Cursor &c, qzsys_xse &s) {
  // Groups 2 and 3 set one shared count and groups 4 to 7 another, and each group read replaces
  // it. The tables behind one count are therefore expected to have equal lengths; if they differ,
  // the count of the last group read remains.
  switch (id) {
    case 2: s.svp_nsvp = read_doubles(c, s.svp_depth, QZSYS_XSE_MAXSVP); return true;
    case 3: s.svp_nsvp = read_doubles(c, s.svp_velocity, QZSYS_XSE_MAXSVP); return true;
    case 4: s.svp_nctd = read_doubles(c, s.svp_conductivity, QZSYS_XSE_MAXSVP); return true;
    case 5: s.svp_nctd = read_doubles(c, s.svp_salinity, QZSYS_XSE_MAXSVP); return true;
    case 6: s.svp_nctd = read_doubles(c, s.svp_temperature, QZSYS_XSE_MAXSVP); return true;
    case 7: s.svp_nctd = read_doubles(c, s.svp_ctd_depth, QZSYS_XSE_MAXSVP); return true;
    case 8:
      // Two doubles and a byte, 17 in all. No presence flag is set; build_svp decides from svp_ssv
      // whether to write this group.
      s.svp_ssv = c.f64();
      s.svp_group8_value = c.f64();
      s.svp_group8_byte = static_cast<char>(c.i8());
      return true;
    default: return false;
  }
}

// Tells build_svp whether a CTD column holds anything. The scan ends at the first value that is
// not 0; an empty table and one holding only 0.0 or -0.0 both give false.
bool any_nonzero(const double *v, int n) {
  for (int i = 0; i < n; i++)
    if (v[i] != 0.0) return true;  // a NaN is not 0 either
  return false;
}

void build_svp(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(2, s.svp_source, s.svp_sec, s.svp_usec);
  const int n = std::clamp(s.svp_nsvp, 0, QZSYS_XSE_MAXSVP);
  // Depth and velocity go out together or not at all, both with the same count, which is what the
  // shared svp_nsvp needs when the frame is read again.
  if (n > 0) {
    long long g = w.begin_group(2);
    write_doubles(w, n, s.svp_depth);
    w.end_group(g);
    g = w.begin_group(3);
    write_doubles(w, n, s.svp_velocity);
    w.put(s.svp_group8_value);
    w.put<int8_t>(static_cast<int8_t>(s.svp_group8_byte));
    w.end_group(g);
  }
  const int m = std::clamp(s.svp_nctd, 0, QZSYS_XSE_MAXSVP);
  // The position in this list fixes the group id, 4 + i: temperature is at 2 and becomes group 6.
  // The order must match cases 4 to 7 of decode_svp_group.
  const double *ctd[] = {s.svp_conductivity, s.svp_salinity, s.svp_temperature, s.svp_ctd_depth};
  for (int i = 0; i < 4 && m > 0; i++) {
    // A column with nothing but zeros is left out, while the others keep their ids, so a frame may
    // hold groups 4 and 7 without 5 and 6.
    if (!any_nonzero(ctd[i], m)) continue;
    const long long g = w.begin_group(4 + i);
    write_doubles(w, m, ctd[i]);
    w.end_group(g);
  }
  // A positive sound speed stands in for a presence flag. With 0, a negative value or a NaN the
  // comparison fails and the group is not written.
  if (s.svp_ssv > 0) {
    const long long g = w.begin_group(8);
    w.put(s.svp_ssv);
    w.put(s.svp_group8_value);
    w.put<int8_t>(static_cast<int8_t>(s.svp_group8_byte));
    w.end_group(g);
  }
  w.end_frame();
}

// ---- ship ----

constexpr int kTransducerEntry = 90;
// Bytes of one entry in group 11. The first 3 go into the store and the other 48 are passed over
// on reading and written as zeros.
constexpr int kSecondTransducerEntry = 51;

bool decode_ship_group(int id, Cursor &c, qzsys_xse &s) {
  switch (id) {
    case 1:
      // The length returned is dropped because the store has no field for it here; build_ship
      // finds it again from the NUL that read_text guarantees.
      read_text(c, c.i32(), s.par_ship_name, QZSYS_XSE_SHIPNAME_LENGTH);
      // The order of the pointers is the order of the doubles in the frame, and build_ship repeats
      // it. Swapping two names in one list alone would exchange their values without any error.
      for (double *v : {&s.par_ship_length, &s.par_ship_beam, &s.par_ship_draft, &s.par_ship_height,
                        &s.par_ship_displacement, &s.par_ship_weight})
        *v = c.f64();
      return true;
    case 4: {
      // Three columns of k values; only the first 16 of each are kept.
      const long long k = c.i32();
      const int kept = static_cast<int>(std::clamp<long long>(k, 0, QZSYS_XSE_MAXSENSORS));
      for (int *column : {s.par_ship_sensor_id, s.par_ship_sensor_type, s.par_ship_sensor_frequency}) {
        for (int i = 0; i < kept; i++) column[i] = c.i32();
        // Must run at the end of every column, not once after all three. With 20 sensors and 16
        // kept it passes 4 values, 16 bytes; without it the next column would start inside the
        // rest of this one.
        c.skip((k - kept) * 4);
      }
      s.par_ship_nsensor = kept;
      return true;
    }
    case 8:
      // Eighteen floats, 72 bytes, in the same order as the list in build_ship. The flag is raised
      // after them because a block of zeros is valid and could not be told from a missing one.
      for (float *v : {&s.par_roll_bias, &s.par_pitch_bias, &s.par_heading_bias, &s.par_time_delay,
                       &s.par_trans_x_port, &s.par_trans_y_port, &s.par_trans_z_port, &s.par_trans_x_stbd,
                       &s.par_trans_y_stbd, &s.par_trans_z_stbd, &s.par_trans_err_port, &s.par_trans_err_stbd,
                       &s.par_nav_x, &s.par_nav_y, &s.par_nav_z, &s.par_hrp_x, &s.par_hrp_y, &s.par_hrp_z})
        *v = c.f32();
      s.par_parameter = 1;
      return true;
    case 9:
      // Eleven doubles, 88 bytes. This block resembles group 8 but has its own fields and flag, so
      // a store can hold both and they are written independently.
      for (double *v : {&s.par_nam_roll_bias, &s.par_nam_pitch_bias, &s.par_nam_heave_bias, &s.par_nam_heading_bias,
                        &s.par_nam_time_delay, &s.par_nam_nav_x, &s.par_nam_nav_y, &s.par_nam_nav_z,
                        &s.par_nam_hrp_x, &s.par_nam_hrp_y, &s.par_nam_hrp_z})
        *v = c.f64();
      s.par_navigationandmotion = 1;
      return true;
    case 10: {
      const long long t = c.i32();
      // An entry is two 32-bit values, two bytes and ten doubles: 8 + 2 + 80 = 90, the value of
      // kTransducerEntry. Adding a field to the loop means changing that constant too, since both
      // this limit and the skip after the loop depend on it.
      const int k = fitting(t, QZSYS_XSE_MAXTRANSDUCERS, c, kTransducerEntry);
      for (int i = 0; i < k; i++) {
        s.par_xdr_sensorid[i] = c.i32();
        s.par_xdr_frequency[i] = c.i32();
        s.par_xdr_transducer[i] = static_cast<char>(c.i8());
        s.par_xdr_side[i] = static_cast<char>(c.i8());
        for (double *table : {s.par_xdr_roll, s.par_xdr_pitch, s.par_xdr_azimuth, s.par_xdr_distance, s.par_xdr_x,
                              s.par_xdr_y, s.par_xdr_z, s.par_xdr_offset_roll, s.par_xdr_offset_pitch,
                              s.par_xdr_offset_azimuth})
          table[i] = c.f64();
      }
      // Entries beyond the table are passed as whole blocks, 180 bytes for two of them. Unlike
      // group 4 the data is stored entry by entry, so one skip at the end is enough.
      c.skip((t - k) * kTransducerEntry);
      s.par_xdr_num_transducer = k;
      return true;
    }
    case 11: {
      const long long u = c.i32();
      const int k = fitting(u, QZSYS_XSE_MAXTRANSDUCERS, c, kSecondTransducerEntry);
      for (int i = 0; i < k; i++) {
        s.par_xdx_roll[i] = static_cast<char>(c.i8());
        s.par_xdx_pitch[i] = static_cast<char>(c.i8());
        s.par_xdx_azimuth[i] = static_cast<char>(c.i8());
        // Completes the 51 bytes of the entry after the 3 that were read. Without it the second
        // entry would be read from the middle of the first.
        c.skip(kSecondTransducerEntry - 3);
      }
      c.skip((u - k) * kSecondTransducerEntry);
      s.par_xdx_num_transducer = k;
      return true;
    }
    default: return false;
  }
}

// Group 1 is written for every ship frame; the other groups depend on a count above 0 or on a
// flag. Groups go out in ascending id, and each is closed before the next one opens.
void build_ship(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(4, s.par_source, s.par_sec, s.par_usec);
  long long g = w.begin_group(1);
  // Looks at no more than the capacity less one, so the search stays inside the field even without
  // a NUL and the length always fits when the name is read back.
  const int n = static_cast<int>(strnlen(s.par_ship_name, QZSYS_XSE_SHIPNAME_LENGTH - 1));
  w.put<int32_t>(n);
  w.bytes(s.par_ship_name, n);
  for (double v : {s.par_ship_length, s.par_ship_beam, s.par_ship_draft, s.par_ship_height, s.par_ship_displacement,
                   s.par_ship_weight})
    w.put(v);
  w.end_group(g);
  const int k = std::clamp(s.par_ship_nsensor, 0, QZSYS_XSE_MAXSENSORS);
  if (k > 0) {
    g = w.begin_group(4);
    w.put<int32_t>(k);
    // Writes all ids, then all types, then all frequencies, the column layout that case 4 of the
    // decoder expects. Looping over sensors on the outside would scramble the table.
    for (const int *column : {s.par_ship_sensor_id, s.par_ship_sensor_type, s.par_ship_sensor_frequency})
      for (int i = 0; i < k; i++) w.put<int32_t>(column[i]);
    w.end_group(g);
  }
  if (s.par_parameter) {
    g = w.begin_group(8);
    for (float v : {s.par_roll_bias, s.par_pitch_bias, s.par_heading_bias, s.par_time_delay, s.par_trans_x_port,
                    s.par_trans_y_port, s.par_trans_z_port, s.par_trans_x_stbd, s.par_trans_y_stbd,
                    s.par_trans_z_stbd, s.par_trans_err_port, s.par_trans_err_stbd, s.par_nav_x, s.par_nav_y,
                    s.par_nav_z, s.par_hrp_x, s.par_hrp_y, s.par_hrp_z})
      w.put(v);
    w.end_group(g);
  }
  if (s.par_navigationandmotion) {
    g = w.begin_group(9);
    for (double v : {s.par_nam_roll_bias, s.par_nam_pitch_bias, s.par_nam_heave_bias, s.par_nam_heading_bias,
                     s.par_nam_time_delay, s.par_nam_nav_x, s.par_nam_nav_y, s.par_nam_nav_z, s.par_nam_hrp_x,
                     s.par_nam_hrp_y, s.par_nam_hrp_z})
      w.put(v);
    w.end_group(g);
  }
  // The clamped count is used both as the number written and as the loop limit, so the frame never
  // announces more entries than it holds.
  const int t = std::clamp(s.par_xdr_num_transducer, 0, QZSYS_XSE_MAXTRANSDUCERS);
  if (t > 0) {
    g = w.begin_group(10);
    w.put<int32_t>(t);
    for (int i = 0; i < t; i++) {
      w.put<int32_t>(s.par_xdr_sensorid[i]);
      w.put<int32_t>(s.par_xdr_frequency[i]);
      w.put<int8_t>(static_cast<int8_t>(s.par_xdr_transducer[i]));
      w.put<int8_t>(static_cast<int8_t>(s.par_xdr_side[i]));
      // The ten doubles must follow the order of the decoder's table list and keep the entry at 90
      // bytes, the size by which a reader skips entries it has no room for.
      for (const double *table : {s.par_xdr_roll, s.par_xdr_pitch, s.par_xdr_azimuth, s.par_xdr_distance,
                                  s.par_xdr_x, s.par_xdr_y, s.par_xdr_z, s.par_xdr_offset_roll,
                                  s.par_xdr_offset_pitch, s.par_xdr_offset_azimuth})
        w.put(table[i]);
    }
    w.end_group(g);
  }
  const int u = std::clamp(s.par_xdx_num_transducer, 0, QZSYS_XSE_MAXTRANSDUCERS);
  if (u > 0) {
    static constexpr unsigned char kZeros[kSecondTransducerEntry] = {};
    g = w.begin_group(11);
    w.put<int32_t>(u);
    for (int i = 0; i < u; i++) {
      w.put<int8_t>(static_cast<int8_t>(s.par_xdx_roll[i]));
      w.put<int8_t>(static_cast<int8_t>(s.par_xdx_pitch[i]));
      w.put<int8_t>(static_cast<int8_t>(s.par_xdx_azimuth[i]));
      // The store has no fields for these 48 bytes, so they go out as zeros to keep the entry at
      // its full 51. Values that a frame had there are not preserved when it is read and written
      // again.
      w.bytes(kZeros, kSecondTransducerEntry - 3);
    }
    w.end_group(g);
  }
  w.end_frame();
}

// ---- comment ----

bool decode_comment_group(int id, int size, Cursor &c, qzsys_xse &s) {
  // Needs the group's size as well as its id, because this text has no length in front of it. A
  // size of 16 leaves 12 bytes, which include the zero padding that build_comment adds.
  if (id != 1) return false;
  // The text is the group's payload; a size below 4 carries none.
  read_text(c, std::max(0, size - 4), s.comment, QZSYS_XSE_COMMENT_LENGTH);
  return true;
}

void build_comment(FrameBuilder &w, const qzsys_xse &s) {
  const int len = static_cast<int>(strnlen(s.comment, QZSYS_XSE_COMMENT_LENGTH - 1));
  // Rounds up to a multiple of 4 after reserving at least 4 bytes beyond the text. A length of 5
  // gives 12, so 7 zeros follow; a length of 4 gives 8 and 4 zeros; an empty comment gives 4. The
  // padding is thus 4 to 7 bytes and fits the 8 in kZeros.
  const int p = (len + 4 + 3) / 4 * 4;
  static constexpr unsigned char kZeros[8] = {};
  w.begin_frame(99, s.com_source, s.com_sec, s.com_usec);
  const long long g = w.begin_group(1);
  w.bytes(s.comment, len);
  // These zeros also mark the end of the text for the reader, which copies them along with it;
  // strnlen then finds the original length again.
  w.bytes(kZeros, p - len);
  w.end_group(g);
  w.end_frame();
}

// ---- seabeam ----

bool decode_seabeam_group(int id, Cursor &c, qzsys_xse &s, int frame_length) {
  switch (id) {
    case 1:
      // The group takes 48 bytes: the ping, six floats, two integers and three floats. The
      // integers in the middle split the floats, hence two runs of them here and in build_seabeam.
      s.sbm_ping = c.i32();
      for (float *v : {&s.sbm_ping_gain, &s.sbm_pulse_width, &s.sbm_transmit_power, &s.sbm_pixel_width,
                       &s.sbm_swath_width, &s.sbm_time_slice})
        *v = c.f32();
      s.sbm_depth_mode = c.i32();
      s.sbm_beam_mode = c.i32();
      s.sbm_ssv = c.f32();
      s.sbm_frequency = c.f32();
      s.sbm_bandwidth = c.f32();
      s.sbm_group_properties = 1;
      return true;
    case 2: s.sbm_heave = c.f64(); s.sbm_roll = c.f64(); s.sbm_pitch = c.f64(); s.sbm_group_hrp = 1; return true;
    case 9: {
      s.sbm_signal_beam = c.i32();
      const long long n = c.i32();
      // The limit and the skip both use 4 bytes for a float sample. The count stored is the number
      // kept, so later loops over the samples stay within the array.
      const int k = fitting(n, QZSYS_XSE_MAXSAMPLES, c, 4);
      for (int i = 0; i < k; i++) s.sbm_signal_amp[i] = c.f32();
      c.skip((n - k) * 4);
      s.sbm_signal_count = k;
      s.sbm_group_signal = 1;
      return true;
    }
    case 21: {
      s.sbm_message_id = c.i32();
      const int n = c.i32();
      // Printed at any verbosity when the message claims to be longer than the whole frame.
      // Decoding goes on, and read_text still limits what is stored to the size of the field.
      if (n > frame_length) std::fprintf(stderr, "Read message: %d %d %d\n", frame_length, n, s.sbm_message_id);
      s.sbm_message_len = read_text(c, n, s.sbm_message_txt, QZSYS_XSE_MESSAGE_LENGTH);
      s.sbm_group_message = 1;
      return true;
    }
    case 40:
      // A single byte comes first, so the ten 4-byte values, a float, three integers and six or
      // more floats, lie unaligned: 1 + 4 + 12 + 28 = 45 bytes read in order.
      s.sbm_sweep_direction = static_cast<char>(c.i8());
      s.sbm_sweep_azimuth = c.f32();
      s.sbm_sweep_segments = c.i32();
      s.sbm_sweep_seconds = c.i32();
      s.sbm_sweep_micro = c.i32();
      for (float *v : {&s.sbm_sweep_extrapolateazimuth, &s.sbm_sweep_interpolatedazimuth,
                       &s.sbm_sweep_extrapolatepitch, &s.sbm_sweep_interpolatedpitch, &s.sbm_sweep_extrapolateroll,
                       &s.sbm_sweep_interpolatedroll, &s.sbm_sweep_stabilizedangle})
        *v = c.f32();
      s.sbm_group_sweepsegments = 1;
      return true;
    case 50:
      s.sbm_spacing_mode = static_cast<char>(c.i8());
      s.sbm_spacing_equidistance = c.f32();
      s.sbm_spacing_equidistance_min = c.f32();
      s.sbm_spacing_equidistance_max = c.f32();
      s.sbm_group_spacingmode = 1;
      return true;
    default: return false;
  }
}

// Every group depends on its own flag, so a store with none set still gives a frame, with only its
// header and end. The variable g is reused because groups do not nest.
void build_seabeam(FrameBuilder &w, const qzsys_xse &s) {
  w.begin_frame(13, s.sbm_source, s.sbm_sec, s.sbm_usec);
  long long g = 0;
  if (s.sbm_group_properties) {
    g = w.begin_group(1);
    w.put<int32_t>(s.sbm_ping);
    for (float v : {s.sbm_ping_gain, s.sbm_pulse_width, s.sbm_transmit_power, s.sbm_pixel_width, s.sbm_swath_width,
                    s.sbm_time_slice})
      w.put(v);
    w.put<int32_t>(s.sbm_depth_mode);
    w.put<int32_t>(s.sbm_beam_mode);
    for (float v : {s.sbm_ssv, s.sbm_frequency, s.sbm_bandwidth}) w.put(v);
    w.end_group(g);
  }
  if (s.sbm_group_hrp) {
    g = w.begin_group(2);
    for (double v : {s.sbm_heave, s.sbm_roll, s.sbm_pitch}) w.put(v);
    w.end_group(g);
  }
  if (s.sbm_group_signal) {
    // Written in place of the stored count, so that the number in the frame equals the number of
    // samples the loop puts behind it.
    const int n = std::clamp(s.sbm_signal_count, 0, QZSYS_XSE_MAXSAMPLES);
    g = w.begin_group(9);
    w.put<int32_t>(s.sbm_signal_beam);
    w.put<int32_t>(n);
    for (int i = 0; i < n; i++) w.put(s.sbm_signal_amp[i]);
    w.end_group(g);
  }
  if (s.sbm_group_message) {
    // One below the capacity, the longest text read_text can keep, so the message is not cut
    // further when the frame is read back.
    const int n = std::clamp(s.sbm_message_len, 0, QZSYS_XSE_MESSAGE_LENGTH - 1);
    g = w.begin_group(21);
    w.put<int32_t>(s.sbm_message_id);
    w.put<int32_t>(n);
    w.bytes(s.sbm_message_txt, n);
    w.end_group(g);
  }
  if (s.sbm_group_sweepsegments) {
    g = w.begin_group(40);
    w.put<int8_t>(static_cast<int8_t>(s.sbm_sweep_direction));
    w.put(s.sbm_sweep_azimuth);
    w.put<int32_t>(s.sbm_sweep_segments);
    w.put<int32_t>(s.sbm_sweep_seconds);
    w.put<int32_t>(s.sbm_sweep_micro);
    for (float v : {s.sbm_sweep_extrapolateazimuth, s.sbm_sweep_interpolatedazimuth, s.sbm_sweep_extrapolatepitch,
                    s.sbm_sweep_interpolatedpitch, s.sbm_sweep_extrapolateroll, s.sbm_sweep_interpolatedroll,
                    s.sbm_sweep_stabilizedangle})
      w.put(v);
    w.end_group(g);
  }
  if (s.sbm_group_spacingmode) {
    g = w.begin_group(50);
    w.put<int8_t>(static_cast<int8_t>(s.sbm_spacing_mode));
    for (float v : {s.sbm_spacing_equidistance, s.sbm_spacing_equidistance_min, s.sbm_spacing_equidistance_max})
      w.put(v);
    w.end_group(g);
  }
  w.end_frame();
}

// Common end of the five writers. The builder gets only the buffer's address and no size, so the
// caller must provide the full QZSYS_XSE_BUFFER_SIZE bytes.
template <typename Build>
int finish_frame(int *buffer_size, char *buffer, const void *store_ptr, Build &&build, int *error) {
  FrameBuilder w(reinterpret_cast<unsigned char *>(buffer));
  build(w, *static_cast<const qzsys_xse *>(store_ptr));
  // Asked only after the whole frame is built, since the answer concerns the finished frame. On
  // failure the buffer may already hold some bytes; the length of 0 tells the caller to ignore
  // them.
  if (!w.readable()) {
    *buffer_size = 0;
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  *buffer_size = static_cast<int>(w.length());
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Fills the store in a fixed order: header, flags, groups, then the listing. Existing values of
// groups that this frame lacks stay in the store and are hidden only by their flags.
int qzr_l3xseraw_rd_nav(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.nav_source, s.nav_sec, s.nav_usec);
  // Must come before the walk, which only raises flags. Otherwise a group from an earlier frame
  // would still count as present and would be listed and written with this one.
  for (int *flag : {&s.nav_group_quality, &s.nav_group_position, &s.nav_group_3, &s.nav_group_ground,
                    &s.nav_group_water, &s.nav_group_6, &s.nav_group_hrp, &s.nav_group_heave, &s.nav_group_roll,
                    &s.nav_group_pitch, &s.nav_group_heading, &s.nav_group_speed, &s.nav_group_13})
    *flag = 0;
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::nav, f, buffer_size, [&](int id, int, Cursor &c) { return decode_nav_group(id, c, s); });
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::nav, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_nav", QZ_SUCCESS, error);
}
// The function body is a try block, so a handler has to follow it; this macro supplies it and
// takes the error pointer. It closes each entry point, which keeps C++ exceptions from being left
// to C callers.
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_svp(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.svp_source, s.svp_sec, s.svp_usec);
  // The lambda drops the group size, as the tables in this frame carry their own counts.
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::svp, f, buffer_size, [&](int id, int, Cursor &c) { return decode_svp_group(id, c, s); });
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::svp, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_svp", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_ship(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.par_source, s.par_sec, s.par_usec);
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::ship, f, buffer_size, [&](int id, int, Cursor &c) { return decode_ship_group(id, c, s); });
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::ship, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_ship", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_comment(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.com_source, s.com_sec, s.com_usec);
  // Passes the size on to the decoder, which derives the length of the text from it; the other
  // readers here ignore it.
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::comment, f, buffer_size, [&](int id, int size, Cursor &c) { return decode_comment_group(id, size, c, s); });
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::comment, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_comment", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_rd_seabeam(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error) try {
  auto &s = *static_cast<qzsys_xse *>(store_ptr);
  const auto *f = reinterpret_cast<const unsigned char *>(buffer);
  read_header(f, buffer_size, s.sbm_source, s.sbm_sec, s.sbm_usec);
  // The frame's byte count goes along with each group as the yardstick for the message length in
  // group 21.
  qz::xse::walk_frame(verbose, qz::xse::DumpFrame::seabeam, f, buffer_size,
                       [&](int id, int, Cursor &c) { return decode_seabeam_group(id, c, s, buffer_size); });
  if (verbose >= 5) qz::xse::dump_values(stderr, false, qz::xse::DumpFrame::seabeam, s);
  return qz::trace::finish(verbose, "qzr_l3xseraw_rd_seabeam", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_nav(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  // Lists the store before the build, so the values behind a refused frame can still be seen in
  // the trace.
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::nav, *static_cast<const qzsys_xse *>(store_ptr));
  // The frame is built while the arguments are evaluated, so finish runs afterwards and receives
  // the resulting status, success or failure. The other writers follow the same pattern and differ
  // only in the build function and names.
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_nav", finish_frame(buffer_size, buffer, store_ptr, build_nav, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_svp(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::svp, *static_cast<const qzsys_xse *>(store_ptr));
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_svp", finish_frame(buffer_size, buffer, store_ptr, build_svp, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_ship(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::ship, *static_cast<const qzsys_xse *>(store_ptr));
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_ship", finish_frame(buffer_size, buffer, store_ptr, build_ship, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_comment(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::comment, *static_cast<const qzsys_xse *>(store_ptr));
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_comment", finish_frame(buffer_size, buffer, store_ptr, build_comment, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_l3xseraw_wr_seabeam(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error) try {
  if (verbose >= 5) qz::xse::dump_values(stderr, true, qz::xse::DumpFrame::seabeam, *static_cast<const qzsys_xse *>(store_ptr));
  return qz::trace::finish(verbose, "qzr_l3xseraw_wr_seabeam", finish_frame(buffer_size, buffer, store_ptr, build_seabeam, error), error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
