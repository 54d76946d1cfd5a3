// Format 88 motion and sensor records: custom attitude (1004), motion over
// ground (1007), roll-pitch-heave (1012), heading (1013), attitude (1016),
// tide (1005), altitude (1006), depth (1008), sound velocity profile (1009),
// CTD (1010), survey line (1014), record 1022 and the ping parameters roll
// (7600), pitch (7601), sound velocity (7610), absorption loss (7611) and
// spreading loss (7612).
//
// 1004: bitfield u8, reserved u8, n u16, frequency f32, then n f32 for each
//       set bit in ascending order (pitch, roll, heading, heave, and their
//       rates).
// 1007: bitfield u8, reserved u8, n u16, frequency f32, then with bit 0 n f32
//       each of x, y, z, and with bit 1 of xa, ya, za.
// 1016: n u8, then n entries of delta_time u16 (ms), roll, pitch, heave,
//       heading (f32).
// 1009: position_flag u8, reserved1 u8, reserved2 u16, latitude f64,
//       longitude f64, n u32, then n pairs of depth, sound_velocity (f32).
// 1010: frequency f32, six flag bytes, reserved u16, latitude f64, longitude
//       f64, sample_rate f32, n u32, then n samples of five f32.
// 1014: n u16, type u16, turnradius f32, name char[64], then n pairs of
//       latitude, longitude (f64).
// Every count is checked against the record before an array grows.
#include <array>
#include <bit>
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Converts sensor records between their packed byte form and the structs held in the store, and
// dumps them as text. Field order is mostly stated once, in small walk templates that the reader
// runs with Decode, the writer with Encode and the dump with Print, so the three stay in step.
// Readers pass a body callback to read_record, which hands it a cursor; writers work out the full
// record size first and pass a callback to write_record. For records with a count, n and nalloc in
// the store link the steps: reading grows the arrays to hold n entries, and writing and dumping
// stay within nalloc.
template <typename Walk, typename V>
void series_head(Walk &&io, V &v) {
  io("bitfield", v.bitfield);
  io("reserved", v.reserved);
  io("n", v.n);
  io("frequency", v.frequency);
}

// The position in this list is the bit number in the bitfield, so index 2 (heading) belongs to bit
// 2. Reordering the list would change which series is read or written for a given bit. It hands
// out the addresses of the array pointers, so it needs a non-const record and must be called after
// growing if the pointers are to be read through it at once.
template <typename V>
auto customattitude_arrays(V &v) {
  return std::array<float **, 8>{&v.pitch,     &v.roll,     &v.heading,     &v.heave,
                                 &v.pitchrate, &v.rollrate, &v.headingrate, &v.heaverate};
}

// Laid out as two groups of three, so that series k of group g sits at 3 * g + k: ya is group 1, k
// 1, hence index 4. The read and write loops depend on this arithmetic.
template <typename V>
auto motion_arrays(V &v) {
  return std::array<float **, 6>{&v.x, &v.y, &v.z, &v.xa, &v.ya, &v.za};
}

// Counts how many of the two low bits are set, giving 0, 1 or 2. Higher bits are ignored, unlike
// the popcount used for 1004, because no series belongs to them: bitfield 0x07 still gives 2. The
// loops over the groups test the same two bits, so size and content agree.
int motion_groups(uint8_t bitfield) {
  return (bitfield & 1) + ((bitfield >> 1) & 1);
}

// Handed to the fixed record macro at the end with a size of 80. Of that, 68 bytes surround the
// body, as in every size in this code, which leaves 12 bytes for these three fields. Adding a
// field here means raising that size as well.
template <typename Walk, typename V>
void rollpitchheave_fields(Walk &&io, V &v) {
  io("roll", v.roll);
  io("pitch", v.pitch);
  io("heave", v.heave);
}

template <typename Walk, typename V>
void heading_fields(Walk &&io, V &v) {
  io("heading", v.heading);
}

// Walks one entry across five parallel arrays, so the packed form is interleaved while memory
// holds one array per quantity. The caller must have made sure that i is below both n and nalloc.
// The order here is roll, pitch, heave, heading, which is not the order the dump prints.
template <typename Walk, typename V>
void attitude_entry(Walk &&io, V &v, std::size_t i) {
  io("delta_time", v.delta_time[i]);
  io("roll", v.roll[i]);
  io("pitch", v.pitch[i]);
  io("heave", v.heave[i]);
  io("heading", v.heading[i]);
}

// These eleven fields fill the 43 body bytes of the 111-byte tide record. They are walked one by
// one with nothing between them, so a change in the type of one member shifts all that follow it.
template <typename Walk, typename V>
void tide_fields(Walk &&io, V &v) {
  io("tide", v.tide);
  io("source", v.source);
  io("flags", v.flags);
  io("gauge", v.gauge);
  io("datum", v.datum);
  io("latency", v.latency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("height", v.height);
  io("type", v.type);
  io("utm_zone", v.utm_zone);
}

template <typename Walk, typename V>
void altitude_fields(Walk &&io, V &v) {
  io("altitude", v.altitude);
}

// The four fields take 8 body bytes, which with the 68 around them gives the 76 passed to the
// fixed record macro.
template <typename Walk, typename V>
void depth_fields(Walk &&io, V &v) {
  io("descriptor", v.descriptor);
  io("correction", v.correction);
  io("reserved", v.reserved);
  io("depth", v.depth);
}

// Takes 24 bytes: 4 for the flag and reserved fields, 16 for the position and 4 for n. n comes
// last, so the pairs begin right after it.
template <typename Walk, typename V>
void svp_head(Walk &&io, V &v) {
  io("position_flag", v.position_flag);
  io("reserved1", v.reserved1);
  io("reserved2", v.reserved2);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("n", v.n);
}

// Takes 36 bytes: 4 for frequency, 6 for the flags, 2 reserved, 16 for the position, 4 for
// sample_rate and 4 for n. The writer's base size of 104 is this plus 68.
template <typename Walk, typename V>
void ctd_head(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("velocity_source_flag", v.velocity_source_flag);
  io("velocity_algorithm", v.velocity_algorithm);
  io("conductivity_flag", v.conductivity_flag);
  io("pressure_flag", v.pressure_flag);
  io("position_flag", v.position_flag);
  io("validity", v.validity);
  io("reserved", v.reserved);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("sample_rate", v.sample_rate);
  io("n", v.n);
}

// One sample is five f32, the 20 bytes per entry that both the fit check and the size formula use.
// A sixth quantity would have to change both of those, the grow call and the dump.
template <typename Walk, typename V>
void ctd_entry(Walk &&io, V &v, std::size_t i) {
  io("conductivity_salinity", v.conductivity_salinity[i]);
  io("temperature", v.temperature[i]);
  io("pressure_depth", v.pressure_depth[i]);
  io("sound_velocity", v.sound_velocity[i]);
  io("absorption", v.absorption[i]);
}

// Takes 72 bytes, 64 of them the name, which is walked as one field of fixed width whatever the
// length of the text in it.
template <typename Walk, typename V>
void surveyline_head(Walk &&io, V &v) {
  io("n", v.n);
  io("type", v.type);
  io("turnradius", v.turnradius);
  io("name", v.name);
}

// The body is carried as one uninterpreted block, so reading and writing hand it over whole.
template <typename Walk, typename V>
void rec1022_fields(Walk &&io, V &v) {
  io("bytes", v.bytes);
}

template <typename Walk, typename V>
void roll_fields(Walk &&io, V &v) {
  io("roll", v.roll);
}
template <typename Walk, typename V>
void pitch_fields(Walk &&io, V &v) {
  io("pitch", v.pitch);
}
template <typename Walk, typename V>
void soundvelocity_fields(Walk &&io, V &v) {
  io("soundvelocity", v.soundvelocity);
}
template <typename Walk, typename V>
void absorptionloss_fields(Walk &&io, V &v) {
  io("absorptionloss", v.absorptionloss);
}
template <typename Walk, typename V>
void spreadingloss_fields(Walk &&io, V &v) {
  io("spreadingloss", v.spreadingloss);
}

// Reads the entries of a record whose count comes from its body: the count
// must fit the record, then the arrays grow, then each entry is read.
template <typename Body>
int read_counted(int verbose, const unsigned char *buffer, qzsys_reson7k *store, qzsys_reson7k_header &header, int kind,
                 Body &&body, int *error) {
  // A false result from the body can mean that the record is too short or that an array could not
  // grow. This flag carries the second case out of the callback.
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, header, kind, [&](qz::r7k::Cursor &c) { return body(c, no_memory); }, error);
  // Set after read_record has returned, so that out of memory is the error left in place whatever
  // read_record stored for the failed body. The status itself is passed on unchanged.
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  return status;
}

}  // namespace

extern "C" {

// ---- 1004 -------------------------------------------------------------------

int qzr_reson7kr_rd_customattitude(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->customattitude;
  // The data kind is the same QZ_DATA_ATTITUDE that 1016 and 1012 use, so the kind alone does not
  // tell which of the three structs was filled.
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_ATTITUDE,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        // The head is decoded straight into the store, so bitfield and n there are overwritten
        // even if the record is then rejected.
        series_head(Decode{c}, v);
        // The bytes needed depend on the number of set bits as well as on n. With n 10 and
        // bitfield 0x05 two series follow, so 20 values of 4 bytes, or 80 bytes, must remain. The
        // check stands before the grow call so that a damaged count is not used to size the
        // arrays.
        if (!c.fits(std::size_t{v.n} * std::popcount(v.bitfield), 4)) return false;
        // All eight arrays grow together, including those whose bit is clear, because they share
        // one nalloc and the dump indexes all of them.
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.pitch, v.roll, v.heading, v.heave, v.pitchrate, v.rollrate,
                          v.headingrate, v.heaverate)) {
          // With the arrays not grown to the new count, n must not go on promising that many
          // entries to the writer or the dump.
          v.n = 0;
          no_memory = true;
          return false;
        }
        // Fetched after growing, since the pointers may have changed. The series are stored whole,
        // one after another: bitfield 0x05 with n 10 gives ten pitch values, then ten heading
        // values.
        const auto arrays = customattitude_arrays(v);
        for (int bit = 0; bit < 8; ++bit)
          if (v.bitfield & (1 << bit)) c.array(*arrays[bit], v.n);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_customattitude(verbose, &v, error);
  return status;
}
// Closes the function try block that starts in the signature, so exceptions from anywhere in the
// body arrive here. Parameters such as error are still in scope in the handler, but locals such as
// v are not.
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_customattitude(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                   int *size, int *error) try {
  auto &v = store->customattitude;
  if (verbose >= 2) qzsys_reson7k_print_customattitude(verbose, &v, error);
  // The number of series in the output; it must count the same bits that the loop below tests, or
  // the size would not match what is written.
  const int sets = std::popcount(v.bitfield);
  // Without a set bit no array is touched, so n needs no backing and the check is skipped. A
  // negative nalloc is taken as 0, because a plain cast to size_t would turn it into a huge
  // capacity and let the check pass.
  if (sets > 0 && !room_for(v.n, static_cast<std::size_t>(v.nalloc < 0 ? 0 : v.nalloc), size, error)) return QZ_FAILURE;
  // 76 is the 68 bytes around the body plus the 8-byte head. With bitfield 0x0F and n 10 the total
  // is 76 + 4 * 10 * 4 = 236.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + 4 * std::size_t{v.n} * sets,
      [&](auto &w) {
        series_head(Encode{w}, v);
        const auto arrays = customattitude_arrays(v);
        for (int bit = 0; bit < 8; ++bit)
          if (v.bitfield & (1 << bit)) put_array(w, *arrays[bit], v.n);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 1007 -------------------------------------------------------------------

int qzr_reson7kr_rd_motion(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->motion;
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_MOTION,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        series_head(Decode{c}, v);
        // Each group is three f32 per entry, hence 12 bytes. With n 100 and both groups present,
        // 200 * 12 = 2400 bytes must remain.
        if (!c.fits(std::size_t{v.n} * motion_groups(v.bitfield), 12)) return false;
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.x, v.y, v.z, v.xa, v.ya, v.za)) {
          v.n = 0;
          no_memory = true;
          return false;
        }
        const auto arrays = motion_arrays(v);
        // Group 0 is x, y, z and group 1 is xa, ya, za. With only bit 1 set, the first series in
        // the record goes to xa.
        for (int group = 0; group < 2; ++group)
          if (v.bitfield & (1 << group))
            for (int k = 0; k < 3; ++k) c.array(*arrays[3 * group + k], v.n);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_motion(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_motion(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                           int *error) try {
  auto &v = store->motion;
  if (verbose >= 2) qzsys_reson7k_print_motion(verbose, &v, error);
  const int groups = motion_groups(v.bitfield);
  // The same guard as for 1004: the count matters only if a group is going to be written.
  if (groups > 0 && !room_for(v.n, static_cast<std::size_t>(v.nalloc < 0 ? 0 : v.nalloc), size, error))
    return QZ_FAILURE;
  // With n 100 and both groups the size is 76 + 12 * 100 * 2 = 2476; with neither group it is the
  // bare 76, even if n is not zero.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + 12 * std::size_t{v.n} * groups,
      [&](auto &w) {
        series_head(Encode{w}, v);
        const auto arrays = motion_arrays(v);
        for (int group = 0; group < 2; ++group)
          if (v.bitfield & (1 << group))
            for (int k = 0; k < 3; ++k) put_array(w, *arrays[3 * group + k], v.n);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 1016 -------------------------------------------------------------------

int qzr_reson7kr_rd_attitude(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->attitude;
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_ATTITUDE,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        // This record has no head besides the one-byte count, so n can't exceed 255 and the
        // entries start at the next byte.
        c >> v.n;
        // An entry is 2 bytes of delta_time and four f32, 18 in all. These are packed sizes; a C
        // struct with the same members could be padded to 20.
        if (!c.fits(v.n, 18)) return false;
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.delta_time, v.roll, v.pitch, v.heave, v.heading)) {
          v.n = 0;
          no_memory = true;
          return false;
        }
        // A new Decode is made for each entry, but the read position is kept in c, so each entry
        // continues where the last one ended.
        for (std::size_t i = 0; i < v.n; ++i) attitude_entry(Decode{c}, v, i);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_attitude(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_attitude(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                             int *error) try {
  auto &v = store->attitude;
  if (verbose >= 2) qzsys_reson7k_print_attitude(verbose, &v, error);
  // Unlike 1004 and 1007 there is no bitfield, so every entry is written and the check is
  // unconditional.
  if (!room_for(v.n, static_cast<std::size_t>(v.nalloc < 0 ? 0 : v.nalloc), size, error)) return QZ_FAILURE;
  // 69 is the 68 surrounding bytes plus the one for n. The largest record, with n 255, is 69 + 18
  // * 255 = 4659 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 69 + 18 * std::size_t{v.n},
      [&](auto &w) {
        w.write(v.n);
        for (std::size_t i = 0; i < v.n; ++i) attitude_entry(Encode{w}, v, i);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 1009 -------------------------------------------------------------------

int qzr_reson7kr_rd_svp(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->svp;
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_VELOCITY_PROFILE,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        svp_head(Decode{c}, v);
        // n is 32 bits wide here, so a damaged record could claim billions of pairs. Requiring 8
        // bytes for each of them first limits n by the record's real length before memory is
        // requested.
        if (!c.fits(v.n, 8)) return false;
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.depth, v.sound_velocity)) {
          v.n = 0;
          no_memory = true;
          return false;
        }
        // Depth and velocity alternate in the record. The writer repeats this order by hand rather
        // than through a shared walk, so the two loops must be changed together.
        for (std::size_t i = 0; i < v.n; ++i) c >> v.depth[i] >> v.sound_velocity[i];
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_svp(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_svp(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                        int *error) try {
  auto &v = store->svp;
  if (verbose >= 2) qzsys_reson7k_print_svp(verbose, &v, error);
  if (!room_for(v.n, v.nalloc, size, error)) return QZ_FAILURE;
  // n is widened to size_t before it is multiplied: in 32 bits, 8 * n would wrap to 0 at n
  // 536870912. A profile of 100 pairs takes 92 + 800 = 892 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 92 + 8 * std::size_t{v.n},
      [&](auto &w) {
        svp_head(Encode{w}, v);
        for (std::size_t i = 0; i < v.n; ++i) {
          w.write(v.depth[i]);
          w.write(v.sound_velocity[i]);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 1010 -------------------------------------------------------------------

int qzr_reson7kr_rd_ctd(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->ctd;
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_CTD,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        ctd_head(Decode{c}, v);
        // As with the sound velocity profile, the count has 32 bits, so this is what bounds the
        // request made by the grow call.
        if (!c.fits(v.n, 20)) return false;
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.conductivity_salinity, v.temperature, v.pressure_depth,
                          v.sound_velocity, v.absorption)) {
          v.n = 0;
          no_memory = true;
          return false;
        }
        for (std::size_t i = 0; i < v.n; ++i) ctd_entry(Decode{c}, v, i);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_ctd(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_ctd(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                        int *error) try {
  auto &v = store->ctd;
  if (verbose >= 2) qzsys_reson7k_print_ctd(verbose, &v, error);
  if (!room_for(v.n, v.nalloc, size, error)) return QZ_FAILURE;
  // 50 samples give 104 + 20 * 50 = 1104 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 104 + 20 * std::size_t{v.n},
      [&](auto &w) {
        ctd_head(Encode{w}, v);
        for (std::size_t i = 0; i < v.n; ++i) ctd_entry(Encode{w}, v, i);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 1014 -------------------------------------------------------------------

int qzr_reson7kr_rd_surveyline(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->surveyline;
  const int status = read_counted(
      verbose, buffer, store, v.header, QZ_DATA_SURVEY_LINE,
      [&](qz::r7k::Cursor &c, bool &no_memory) {
        surveyline_head(Decode{c}, v);
        // A point is two f64, so 16 bytes. n was read at the very start of the head, but it can
        // only be checked now, when the cursor has passed the name and stands at the first point.
        if (!c.fits(v.n, 16)) return false;
        if (!grow_entries(verbose, v.nalloc, v.n, error, v.latitude, v.longitude)) {
          v.n = 0;
          no_memory = true;
          return false;
        }
        // Latitude comes first in each pair. The writer's loop states the same order separately
        // and has to match.
        for (std::size_t i = 0; i < v.n; ++i) c >> v.latitude[i] >> v.longitude[i];
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_surveyline(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_surveyline(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                               int *size, int *error) try {
  auto &v = store->surveyline;
  if (verbose >= 2) qzsys_reson7k_print_surveyline(verbose, &v, error);
  if (!room_for(v.n, static_cast<std::size_t>(v.nalloc < 0 ? 0 : v.nalloc), size, error)) return QZ_FAILURE;
  // 140 is 68 plus the 72-byte head, so a line of 3 points takes 140 + 48 = 188 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 140 + 16 * std::size_t{v.n},
      [&](auto &w) {
        surveyline_head(Encode{w}, v);
        for (std::size_t i = 0; i < v.n; ++i) {
          w.write(v.latitude[i]);
          w.write(v.longitude[i]);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- dumps of the records with series -------------------------------------

int qzsys_reson7k_print_customattitude(int verbose, const qzsys_reson7k_customattitude *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_customattitude";
  // The header is read through v in this call, so v must not be null. The prefix that comes back
  // is put in front of each line printed below.
  const Print print{print_open(verbose, func, "customattitude", v, v->header)};
  series_head(print, *v);
  print("nalloc", v->nalloc);
  // n may exceed nalloc, because a record rejected by the fit check leaves its claimed count in
  // the store and is still dumped. Taking the smaller one keeps the loops inside the arrays; a
  // negative nalloc makes them run zero times.
  const int n = v->n < v->nalloc ? v->n : v->nalloc;
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d pitch:%f roll:%f heading:%f heave:%f\n", print.prefix, i,
                 static_cast<double>(v->pitch[i]), static_cast<double>(v->roll[i]), static_cast<double>(v->heading[i]),
                 static_cast<double>(v->heave[i]));
  // A second pass puts the rates after all the angles, so the two lines for one entry are matched
  // by their i value.
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d pitchrate:%f rollrate:%f headingrate:%f heaverate:%f\n", print.prefix, i,
                 static_cast<double>(v->pitchrate[i]), static_cast<double>(v->rollrate[i]),
                 static_cast<double>(v->headingrate[i]), static_cast<double>(v->heaverate[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_motion(int verbose, const qzsys_reson7k_motion *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_motion";
  const Print print{print_open(verbose, func, "motion", v, v->header)};
  series_head(print, *v);
  print("nalloc", v->nalloc);
  // The same limit as in the 1004 dump, for the same reason: the stored count need not be backed
  // by memory.
  const int n = v->n < v->nalloc ? v->n : v->nalloc;
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d x:%f y:%f z:%f xa:%f ya:%f za:%f\n", print.prefix, i,
                 static_cast<double>(v->x[i]), static_cast<double>(v->y[i]), static_cast<double>(v->z[i]),
                 static_cast<double>(v->xa[i]), static_cast<double>(v->ya[i]), static_cast<double>(v->za[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_attitude(int verbose, const qzsys_reson7k_attitude *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_attitude";
  const Print print{print_open(verbose, func, "attitude", v, v->header)};
  print("n", v->n);
  print("nalloc", v->nalloc);
  const int n = v->n < v->nalloc ? v->n : v->nalloc;
  // Prints pitch before roll and heading before heave, so the columns can't be compared position
  // by position with the raw bytes, where roll comes first and heading last.
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d delta_time:%d pitch:%f roll:%f heading:%f heave:%f\n", print.prefix, i,
                 v->delta_time[i], static_cast<double>(v->pitch[i]), static_cast<double>(v->roll[i]),
                 static_cast<double>(v->heading[i]), static_cast<double>(v->heave[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_svp(int verbose, const qzsys_reson7k_svp *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_svp";
  const Print print{print_open(verbose, func, "svp", v, v->header)};
  svp_head(print, *v);
  print("nalloc", v->nalloc);
  // Kept unsigned, since n is 32 bits wide and a claimed count above 2147483647 would turn
  // negative in an int.
  const uint32_t n = v->n < v->nalloc ? v->n : v->nalloc;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d depth:%f sound_velocity:%f\n", print.prefix, static_cast<int>(i),
                 static_cast<double>(v->depth[i]), static_cast<double>(v->sound_velocity[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_ctd(int verbose, const qzsys_reson7k_ctdprofile *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_ctd";
  const Print print{print_open(verbose, func, "ctd", v, v->header)};
  ctd_head(print, *v);
  print("nalloc", v->nalloc);
  // Compared without sign, as in the svp dump, and limited by nalloc so that a count from a
  // rejected record can't run past the five arrays.
  const uint32_t n = v->n < v->nalloc ? v->n : v->nalloc;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr,
                 "%s     i:%d conductivity_salinity:%f temperature:%f pressure_depth:%f sound_velocity:%f "
                 "absorption:%f\n",
                 print.prefix, static_cast<int>(i), static_cast<double>(v->conductivity_salinity[i]),
                 static_cast<double>(v->temperature[i]), static_cast<double>(v->pressure_depth[i]),
                 static_cast<double>(v->sound_velocity[i]), static_cast<double>(v->absorption[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_surveyline(int verbose, const qzsys_reson7k_surveyline *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_surveyline";
  const Print print{print_open(verbose, func, "surveyline", v, v->header)};
  surveyline_head(print, *v);
  print("nalloc", v->nalloc);
  const int n = v->n < v->nalloc ? v->n : v->nalloc;
  // The coordinates are already double, so they go to fprintf without the casts that the float
  // series have.
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d latitude:%f longitude:%f\n", print.prefix, i, v->latitude[i], v->longitude[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzr_reson7kr_rd_rec1022(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->rec1022;
  // There is no count and no array to grow, so this calls read_record directly and the body can't
  // report a lack of memory.
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_RAW_LINE,
      [&](qz::r7k::Cursor &c) {
        rec1022_fields(Decode{c}, v);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_rec1022(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_rec1022(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                            int *error) try {
  auto &v = store->rec1022;
  if (verbose >= 2) qzsys_reson7k_print_rec1022(verbose, &v, error);
  // The size is constant: the block of bytes accounts for the 40 that remain of 108 after the
  // usual 68. No room check is needed, as the block is a member of the struct.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 108, [&](auto &w) { rec1022_fields(Encode{w}, v); }, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_rec1022(int verbose, const qzsys_reson7k_rec1022 *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_rec1022";
  const char *prefix = print_open(verbose, func, "rec1022", v, v->header);
  std::fprintf(stderr, "%s     record bytes in hex:        |", prefix);
  // The cast stops sign extension: where char is signed, the byte 0x80 would otherwise print as
  // ffffff80. Digits are not padded, so 0x05 shows as 5 and the bar is what separates the bytes.
  for (char b : v->bytes) std::fprintf(stderr, "%x|", static_cast<unsigned char>(b));
  std::fprintf(stderr, "\n");
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"

// ---- fixed records ------------------------------------------------------------

QZR_RESON7KR_FIXED_RECORD(rollpitchheave, rollpitchheave, qzsys_reson7k_rollpitchheave, QZ_DATA_ATTITUDE, 80,
                          rollpitchheave_fields)
QZR_RESON7KR_FIXED_RECORD(heading, heading, qzsys_reson7k_heading, QZ_DATA_HEADING, 72, heading_fields)
QZR_RESON7KR_FIXED_RECORD(tide, tide, qzsys_reson7k_tide, QZ_DATA_TIDE, 111, tide_fields)
QZR_RESON7KR_FIXED_RECORD(altitude, altitude, qzsys_reson7k_altitude, QZ_DATA_ALTITUDE, 72, altitude_fields)
QZR_RESON7KR_FIXED_RECORD(depth, depth, qzsys_reson7k_depth, QZ_DATA_SONARDEPTH, 76, depth_fields)
QZR_RESON7KR_FIXED_RECORD(roll, roll, qzsys_reson7k_roll, QZ_DATA_ROLL, 72, roll_fields)
QZR_RESON7KR_FIXED_RECORD(pitch, pitch, qzsys_reson7k_pitch, QZ_DATA_PITCH, 72, pitch_fields)
QZR_RESON7KR_FIXED_RECORD(soundvelocity, soundvelocity, qzsys_reson7k_soundvelocity, QZ_DATA_SSV, 72,
                          soundvelocity_fields)
QZR_RESON7KR_FIXED_RECORD(absorptionloss, absorptionloss, qzsys_reson7k_absorptionloss, QZ_DATA_ABSORPTIONLOSS, 72,
                          absorptionloss_fields)
QZR_RESON7KR_FIXED_RECORD(spreadingloss, spreadingloss, qzsys_reson7k_spreadingloss, QZ_DATA_SPREADINGLOSS, 72,
                          spreadingloss_fields)
