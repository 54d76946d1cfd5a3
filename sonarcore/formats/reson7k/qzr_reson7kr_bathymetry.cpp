// Format 88 bathymetry record (7006).
//
// Data: serial_number u64, ping_number u32, multi_ping u16, number_beams
// u32 (N, at most 1024); from protocol version 5 layer_comp_flag u8,
// sound_vel_flag u8, sound_velocity f32. The beams follow at P = 24 (18
// before version 5), each array whole: range f32[N], quality u8[N],
// intensity f32[N], then, when the record is long enough, min_depth_gate
// f32[N] and max_depth_gate f32[N].
// Optional data at opt_data_offset (45 + 20N bytes): frequency f32,
// latitude f64, longitude f64, heading f32, height_source u8, tide f32,
// roll f32, pitch f32, heave f32, vehicle_height f32, then per beam depth,
// ltrack, xtrack, pointing_angle, azimuth_angle (f32 each, interleaved).
// Written: 92 + 17N bytes, plus 45 + 20N of optional data at 88 + 17N.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// One field list serves three walks: Decode fills the fields from a record, Encode writes them and
// Print uses the names as labels. The order of the calls is therefore the byte order in the file,
// 45 bytes in all, and a change here alters reading, writing and printing together.
template <typename Walk, typename V>
void optional_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("height_source", v.height_source);
  io("tide", v.tide);
  io("roll", v.roll);
  io("pitch", v.pitch);
  io("heave", v.heave);
  io("vehicle_height", v.vehicle_height);
}

// Optional data holds its beams one after the other, 20 bytes each, unlike the main part, where
// each array is whole. The caller must keep i below the array size.
template <typename Walk, typename V>
void optional_beam(Walk &&io, V &v, std::size_t i) {
  io("depth", v.depth[i]);
  io("ltrack", v.ltrack[i]);
  io("xtrack", v.xtrack[i]);
  io("pointing_angle", v.pointing_angle[i]);
  io("azimuth_angle", v.azimuth_angle[i]);
}

// Files of older writers hold the along- and across-track distances in each
// other's places; decide once per store, and exchange where needed.
void check_exchange(qzsys_reson7k_bathymetry &v) {
  // swap_ltrack_xtrack is -1 while undecided, 0 to leave the distances and 1 to exchange them. A
  // ping from 2013 or later settles an undecided store as 0 at once, without a vote.
  if (v.swap_ltrack_xtrack == -1 && v.header._7ktime.year >= 2013) v.swap_ltrack_xtrack = 0;
  // Once decided, the beams need no look.
  if (v.swap_ltrack_xtrack == 0) return;
  float max_l = 0.0f, max_x = 0.0f;
  if (v.swap_ltrack_xtrack == -1)
    for (uint32_t i = 0; i < v.number_beams; ++i) {
      max_l = std::fmax(max_l, std::fabs(v.ltrack[i]));
      max_x = std::fmax(max_x, std::fabs(v.xtrack[i]));
    }
  // A ping looks exchanged when its largest along-track distance exceeds its largest across-track
  // one, such as 80 against 20. Equal values, as in a ping without beams, count as in order.
  const bool looks_exchanged = max_l > max_x;
  if (v.swap_ltrack_xtrack == -1) {
    if (looks_exchanged)
      v.swap_count++;
    else
      v.noswap_count++;
    // Each undecided ping gives one vote, and the first count to reach 11 settles the store.
    if (v.swap_count > 10)
      v.swap_ltrack_xtrack = 1;
    else if (v.noswap_count > 10)
      v.swap_ltrack_xtrack = 0;
  }
  // Until the vote is settled each ping goes by its own look; afterwards the decision holds even
  // for a ping that looks otherwise. When the decision was 1 on entry the maxima were not
  // computed, so looks_exchanged is false and cannot serve alone.
  if (v.swap_ltrack_xtrack == 1 || (v.swap_ltrack_xtrack == -1 && looks_exchanged))
    for (uint32_t i = 0; i < v.number_beams; ++i) std::swap(v.ltrack[i], v.xtrack[i]);
}

// The store is reused from ping to ping, so without this a record lacking optional data would
// still show the position and beam distances of an earlier one. The arrays are cleared whole, not
// just up to number_beams.
void clear_optional(qzsys_reson7k_bathymetry &v) {
  v.optionaldata = 0;
  v.frequency = 0.0f;
  v.latitude = v.longitude = 0.0;
  v.heading = 0.0f;
  v.height_source = 0;
  v.tide = v.roll = v.pitch = v.heave = v.vehicle_height = 0.0f;
  std::memset(v.depth, 0, sizeof(v.depth));
  std::memset(v.ltrack, 0, sizeof(v.ltrack));
  std::memset(v.xtrack, 0, sizeof(v.xtrack));
  std::memset(v.pointing_angle, 0, sizeof(v.pointing_angle));
  std::memset(v.azimuth_angle, 0, sizeof(v.azimuth_angle));
}

}  // namespace

extern "C" {

int qzr_reson7kr_rd_bathymetry(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->bathymetry;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        c >> v.serial_number >> v.ping_number >> v.multi_ping >> v.number_beams;
        // The older layout is 6 bytes shorter; the fields it lacks are zeroed so that no value of
        // an earlier record stays.
        if (v.header.protocol_ver >= 5) {
          c >> v.layer_comp_flag >> v.sound_vel_flag >> v.sound_velocity;
        } else {
          v.layer_comp_flag = v.sound_vel_flag = 0;
          v.sound_velocity = 0.0f;
        }
        const std::size_t n = v.number_beams;
        // The 9 bytes are one beam's range, quality and intensity, so the three array reads below
        // need no check of their own. A refused count becomes 0 because the print after
        // read_record runs even on failure.
        if (n > QZSYS_RESON7K_MAX_BEAMS || !c.fits(n, 9)) {
          v.number_beams = 0;
          return false;
        }
        c.array(v.range, n);
        c.array(v.quality, n);
        c.array(v.intensity, n);
        const bool optional = v.header.opt_data_offset != 0;
        // The record's size tells whether the gates are present. For 256 beams the limit is 4444
        // bytes, or 9609 with optional data; a smaller record is accepted without reading the
        // gates.
        const std::size_t with_gates = optional ? 137 + 37 * n : 92 + 17 * n;
        if (v.header.size >= with_gates && !(c.array(v.min_depth_gate, n) && c.array(v.max_depth_gate, n)))
          return false;
        if (!optional) {
          clear_optional(v);
          return true;
        }
        v.optionaldata = 1;
        // A second cursor starts at the header's offset, so the optional data is found wherever c
        // has stopped.
        auto o = qz::r7k::Cursor::over(buffer, v.header.size, v.header.opt_data_offset);
        optional_fields(Decode{o}, v);
        if (!o.fits(n, 20)) return false;
        for (std::size_t i = 0; i < n; ++i) optional_beam(Decode{o}, v, i);
        if (!o.ok()) return false;
        // Has to follow the beam loop, as it compares and exchanges the distances just decoded.
        check_exchange(v);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_bathymetry(verbose, &v, error);
  return status;
}
// The body is a function try block, so its handlers must follow the closing brace directly. Locals
// are out of scope there, but parameters such as error can still be used.
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_bathymetry(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                               int *size, int *error) try {
  auto &v = store->bathymetry;
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  std::size_t length = 92 + 17 * n;
  if (v.optionaldata != 0) length += 45 + 20 * n;
  // Size and offset are set before the print, so the debug output shows the header of the record
  // about to be written, not of the one last read.
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = v.optionaldata != 0 ? static_cast<uint32_t>(88 + 17 * n) : 0;
  if (v.optionaldata == 0) v.header.opt_data_id = 0;
  if (verbose >= 2) qzsys_reson7k_print_bathymetry(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(v.ping_number);
        w.write(v.multi_ping);
        w.write(v.number_beams);
        w.write(v.layer_comp_flag);
        w.write(v.sound_vel_flag);
        w.write(v.sound_velocity);
        put_array(w, v.range, n);
        put_array(w, v.quality, n);
        put_array(w, v.intensity, n);
        put_array(w, v.min_depth_gate, n);
        put_array(w, v.max_depth_gate, n);
        if (v.optionaldata == 0) return;
        optional_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) optional_beam(Encode{w}, v, i);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_bathymetry(int verbose, const qzsys_reson7k_bathymetry *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_bathymetry";
  const Print print{print_open(verbose, func, "bathymetry", v, v->header)};
  print("serial_number", v->serial_number);
  print("ping_number", v->ping_number);
  print("multi_ping", v->multi_ping);
  print("number_beams", v->number_beams);
  print("layer_comp_flag", v->layer_comp_flag);
  print("sound_vel_flag", v->sound_vel_flag);
  print("sound_velocity", v->sound_velocity);
  // The count is printed as it stands, but both beam loops stop at the array size, so an unchecked
  // count cannot take them past the end.
  const uint32_t n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %3u  range:%f quality:%3u intensity:%f min_depth_gate:%f max_depth_gate:%f\n",
                 print.prefix, i, static_cast<double>(v->range[i]), v->quality[i], static_cast<double>(v->intensity[i]),
                 static_cast<double>(v->min_depth_gate[i]), static_cast<double>(v->max_depth_gate[i]));
  print("optionaldata", v->optionaldata);
  optional_fields(print, *v);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %3u  depth:%f ltrack:%f xtrack:%f pointing_angle:%f azimuth_angle:%f\n", print.prefix,
                 i, static_cast<double>(v->depth[i]), static_cast<double>(v->ltrack[i]),
                 static_cast<double>(v->xtrack[i]), static_cast<double>(v->pointing_angle[i]),
                 static_cast<double>(v->azimuth_angle[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
