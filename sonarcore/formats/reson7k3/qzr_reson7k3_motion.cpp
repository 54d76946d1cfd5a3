// Format 89 ping motion (7012), adaptive gate (7014) and vernier
// processing records, raw (7019) and filtered (7029).
//
// 7012: serial u64, ping u32, multi_ping u16, n u32, flags u16,
//       error_flags u32, frequency f32 (28 bytes), then pitch f32 with flag
//       0x1, n roll f32 with 0x2, n heading f32 with 0x4, n heave f32 with
//       0x8.
// 7014: record_size u16, serial u64, ping u32, multi_ping u16, n u32,
//       gate_size u16 (22 bytes), then n gates of angle, min_limit,
//       max_limit f32.
// 7019: 92 fixed bytes, then six blocks (angle i16, magnitude, coherence,
//       cross_power, quality_factor, reserved u16) of beam_number x
//       decimated_samples values each; inside a block the samples of one
//       beam stand together, beam after beam. At most 512 beams.
// 7029: serial u64, ping u32, multi_ping u16, number_soundings u32,
//       min_angle f32, max_angle f32, repeat_size u16 (28 bytes), then
//       soundings of 16 bytes (f32, u32, f32, f32). At most 2560.
// Only 7012 is written with its ping.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Decodes four kinds of ping record into a shared store, prints them, and encodes one of them
// again. Each field list passes names and members to io, so Decode, Encode and Print follow one
// order, which is also the byte order in the frame. A reader gives read_record a lambda that
// decodes the fixed part, checks the count against the bytes left, makes room where arrays are
// used, and then fills in the values. A failed read zeroes the counts, so printers find no
// entries. The nalloc values in these records are bytes, not entries.
template <typename Walk, typename V>
void pingmotion_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("n", v.n);
  io("flags", v.flags);
  io("error_flags", v.error_flags);
  io("frequency", v.frequency);
}

// Used by the reader only. The printer names these fields by hand, so a field added here does not
// show up in the printout by itself.
template <typename Walk, typename V>
void gate_fields(Walk &&io, V &v) {
  io("record_size", v.record_size);
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("n", v.n);
  io("gate_size", v.gate_size);
}

// The reader and the printer share this list. The printer also compares the name strings, so
// changing a string here can change which fields are printed.
template <typename Walk, typename V>
void vernier_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("reference_array", v.reference_array);
  io("pair1_array2", v.pair1_array2);
  io("pair2_array2", v.pair2_array2);
  io("decimator", v.decimator);
  io("beam_number", v.beam_number);
  io("n", v.n);
  io("decimated_samples", v.decimated_samples);
  io("first_sample", v.first_sample);
  io("reserved", v.reserved);
  io("smoothing_type", v.smoothing_type);
  io("smoothing_length", v.smoothing_length);
  io("reserved2", v.reserved2);
  io("magnitude", v.magnitude);
  io("min_qf", v.min_qf);
  io("max_qf", v.max_qf);
  io("min_angle", v.min_angle);
  io("max_angle", v.max_angle);
  io("elevation_coverage", v.elevation_coverage);
  io("reserved3", v.reserved3);
}

// The fields before the sounding count. The list is split in two because the count is 32 bits wide
// in the record but is stored in 16 bits, so it can't go through the same walk as its neighbours.
template <typename Walk, typename V>
void filtered_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
}
// The fields after the sounding count. They must be walked after the count has been taken, or each
// would be decoded from the wrong bytes.
template <typename Walk, typename V>
void filtered_fields2(Walk &&io, V &v) {
  io("min_angle", v.min_angle);
  io("max_angle", v.max_angle);
  io("repeat_size", v.repeat_size);
}

// The bits of flags. Pitch is a single value, while the other three each announce a series of n
// values, and the series follow each other in the order of their bits.
constexpr uint16_t kPitch = 0x1, kRoll = 0x2, kHeading = 0x4, kHeave = 0x8;

// Shared by the writers of the record kinds that can't be encoded. Setting size to zero keeps a
// caller from taking an old length for a new frame.
int not_written(int *size, int *error) {
  *size = 0;
  *error = QZ_ERROR_BAD_WRITE_KIND;
  return QZ_FAILURE;
}

}  // namespace

extern "C" {

// Decodes into the one PingMotion of the store, so a second read replaces the first. The series
// arrays stay allocated between reads and are grown when a ping needs more room.
int qzr_reson7k3_rd_PingMotion(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.PingMotion;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        pingmotion_fields(Decode{c}, v);
        // Pitch stands between the fixed fields and the series, so it has to be consumed here,
        // before the bytes left are measured against n.
        if ((v.flags & kPitch) != 0) c >> v.pitch;
        const std::size_t n = v.n;
        // Counts the series present, leaving pitch out. Flags of 0xB (pitch, roll, heave) give 2,
        // so each of the n entries takes 8 bytes.
        const int arrays = ((v.flags & kRoll) != 0) + ((v.flags & kHeading) != 0) + ((v.flags & kHeave) != 0);
        // With no series the record holds its count alone: nothing to keep.
        if (arrays == 0) return c.ok() ? Body::Ok : Body::Bad;
        // This comes before the arrays grow, so a damaged 32-bit count can't ask for more memory
        // than the frame could justify. With two series and n = 100, 800 bytes must remain.
        if (!c.fits(n, 4 * static_cast<std::size_t>(arrays))) return Body::Bad;
        // All three arrays grow together, even if only one series is present, because they share
        // one nalloc and the printer reads all three. The size is in bytes: 100 entries ask for
        // 400.
        if (!qz::r7k::grow_owned(verbose, v.nalloc, 4 * n, error, v.roll, v.heading, v.heave)) return Body::NoMemory;
        // The pairs copy the array pointers, so they must be built after the growth, which may
        // replace those pointers. Their order is the order of the series in the record.
        for (auto [bit, array] : {std::pair{kRoll, v.roll}, std::pair{kHeading, v.heading}, std::pair{kHeave, v.heave}}) {
          // A series that is absent is filled with zeros, so values from an earlier ping don't
          // appear beside the new ones. The test for n > 0 keeps memset away from arrays that may
          // never have been allocated.
          if ((v.flags & bit) != 0)
            c.array(array, n);
          else if (n > 0)
            std::memset(array, 0, 4 * n);
        }
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  // The count may already have been decoded when a later check fails. Zeroing it keeps it from
  // describing entries that were not read.
  if (status != QZ_SUCCESS) {
    v.n = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_PingMotion(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_PingMotion(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->PingMotion;
  if (verbose >= 2) qzsys_reson7k3_print_PingMotion(verbose, &v, error);
  const std::size_t n = v.n;
  const int arrays = ((v.flags & kRoll) != 0) + ((v.flags & kHeading) != 0) + ((v.flags & kHeave) != 0);
  // With no series present, n is written as a bare number and no array is touched, so room matters
  // only when there is at least one series. Both sides are in bytes.
  if (arrays > 0 && !writable(4 * n, v.nalloc, size, error)) return QZ_FAILURE;
  // The length below has no optional part in it, so the header must not point to one. This changes
  // the header in the store, not a copy.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // The 96 is the 28 fixed bytes plus 68 bytes of framing around the body. With flags 0xB and n =
  // 100 the length is 96 + 4 + 4 * 100 * 2 = 900. It must agree with what the lambda below writes.
  const std::size_t length = 96 + ((v.flags & kPitch) != 0 ? 4 : 0) + 4 * n * static_cast<std::size_t>(arrays);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        // The steps mirror the reader: fixed fields, pitch, then roll, heading and heave. A
        // changed order would still give the same length but would put values under the wrong
        // flag.
        pingmotion_fields(Encode{w}, v);
        if ((v.flags & kPitch) != 0) w.write(v.pitch);
        if ((v.flags & kRoll) != 0) qz::r7k::put_array(w, v.roll, n);
        if ((v.flags & kHeading) != 0) qz::r7k::put_array(w, v.heading, n);
        if ((v.flags & kHeave) != 0) qz::r7k::put_array(w, v.heave, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_PingMotion(int verbose, const qzsys_reson7k3_PingMotion *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_PingMotion";
  const char *p = print_open(verbose, func, v, v->header);
  pingmotion_fields(Print{p}, *v);
  Print{p}("pitch", v->pitch);
  std::fprintf(stderr, "%s     nalloc:                     %d\n", p, static_cast<int>(v->nalloc));
  std::fprintf(stderr, "%s     beam  roll    heading    heave\n", p);
  std::fprintf(stderr, "%s     ----  ----    -------    -----\n", p);
  // The writer prints before it has checked the room, so the count can't be relied on here. With n
  // = 300 and nalloc = 800 bytes, only 800 / 4 = 200 rows are printed.
  const std::size_t n = std::min<std::size_t>(v->n, v->nalloc / 4);
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %3d  %10g  %10g  %10g\n", p, static_cast<int>(i), v->roll[i], v->heading[i],
                 v->heave[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_AdaptiveGate(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.AdaptiveGate;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_GATES,
      [&](Cursor &c) {
        gate_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // A gate is three f32, so 100 gates need 1200 bytes. The stride is fixed at 12; the
        // decoded record_size and gate_size play no part in it.
        if (!c.fits(n, 12)) return Body::Bad;
        // Each of the three arrays needs 4 bytes a gate, a third of what the gates take in the
        // record.
        if (!qz::r7k::grow_owned(verbose, v.nalloc, 4 * n, error, v.angle, v.min_limit, v.max_limit))
          return Body::NoMemory;
        // The record keeps the three values of a gate together, while the store keeps one array
        // for each value, so they are dealt out gate by gate.
        for (std::size_t i = 0; i < n; ++i) c >> v.angle[i] >> v.min_limit[i] >> v.max_limit[i];
        return Body::Ok;
      },
      error);
  // A count decoded before the failure would otherwise remain beside arrays that were not filled
  // for it.
  if (status != QZ_SUCCESS) {
    v.n = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_AdaptiveGate(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_AdaptiveGate(int, int *, unsigned char **, void *, int *size, int *error) try {
  return not_written(size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_AdaptiveGate(int verbose, const qzsys_reson7k3_AdaptiveGate *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_AdaptiveGate";
  const char *p = print_open(verbose, func, v, v->header);
  // These lines are spelled out instead of walked with gate_fields, so the two lists have to be
  // kept in step by hand.
  Print{p}("record_size", v->record_size);
  Print{p}("serial_number", v->serial_number);
  Print{p}("ping_number", v->ping_number);
  Print{p}("multi_ping", v->multi_ping);
  std::fprintf(stderr, "%s     n:               %u\n", p, v->n);
  std::fprintf(stderr, "%s     gate_size:            %u\n", p, v->gate_size);
  std::fprintf(stderr, "%s     beam   angle   min_limit    max_limit\n", p);
  std::fprintf(stderr, "%s     -------------------------------------\n", p);
  // Since nalloc is in bytes, dividing by 4 gives the number of floats each array can hold.
  const std::size_t n = std::min<std::size_t>(v->n, v->nalloc / 4);
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %3d  %f   %f   %f\n", p, static_cast<int>(i), v->angle[i], v->min_limit[i],
                 v->max_limit[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_VernierProcessingDataRaw(int verbose, const unsigned char *buffer, void *store_ptr,
                                             int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.VernierProcessingDataRaw;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_WATER_COLUMN,
      [&](Cursor &c) {
        vernier_fields(Decode{c}, v);
        const std::size_t beams = v.beam_number;
        const std::size_t samples = v.decimated_samples;
        // The beam limit is tested first because beams indexes the beamdata table. A cell is one
        // sample of one beam and takes six 16-bit values: 256 beams of 100 samples are 25600
        // cells, or 307200 bytes.
        if (beams > kReson7k3MaxBeamEntries || !c.fits(uint64_t{beams} * samples, 12)) return Body::Bad;
        // Every set in use gets room of its own, whatever sets earlier
        // records used.
        for (std::size_t b = 0; b < beams; ++b) {
          auto &s = v.beamdata[b];
          // Room is made for all beams before the first sample is read, because the blocks run
          // across beams. The values are 16 bits wide, hence 2 bytes a sample.
          if (!qz::r7k::grow_owned(verbose, s.nalloc, 2 * samples, error, s.angle, s.magnitude, s.coherence,
                                   s.cross_power, s.quality_factor, s.reserved)) {
            v.nalloc = 0;
            return Body::NoMemory;
          }
          // The outer nalloc holds the largest room of the sets, not that of each one. A loop over
          // samples must use the set's own nalloc, as the printer does.
          v.nalloc = std::max(v.nalloc, s.nalloc);
        }
        // The block is the outer loop and the beam the inner one, as in the record. With 2 beams
        // of 3 samples, the magnitude (block 1) of beam 1, sample 2 is value (1 * 2 + 1) * 3 + 2 =
        // 11, counted from zero.
        for (auto block : {0, 1, 2, 3, 4, 5})
          for (std::size_t b = 0; b < beams; ++b) {
            auto &s = v.beamdata[b];
            // The table lets one loop fill six arrays, and its order is the block order. Only
            // angle is signed; the cast is allowed because a signed type may be accessed through
            // its unsigned counterpart, and the bits stay the same.
            uint16_t *arrays[] = {reinterpret_cast<uint16_t *>(s.angle), s.magnitude, s.coherence, s.cross_power,
                                  s.quality_factor, s.reserved};
            c.array(arrays[block], samples);
          }
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  // Both counts are cleared because the samples are found through the product of the two.
  if (status != QZ_SUCCESS) {
    v.beam_number = 0;
    v.decimated_samples = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_VernierProcessingDataRaw(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_VernierProcessingDataRaw(int, int *, unsigned char **, void *, int *size, int *error) try {
  return not_written(size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_VernierProcessingDataRaw(int verbose, const qzsys_reson7k3_VernierProcessingDataRaw *v,
                                                  int *error) try {
  const char *func = "qzsys_reson7k3_print_VernierProcessingDataRaw";
  const char *p = print_open(verbose, func, v, v->header);
  // Leaves pair2_array2 out of the printout, though it is decoded. The match is on the text passed
  // in vernier_fields, so renaming that string would bring the field back.
  vernier_fields([p](const char *name, const auto &x) {
    if (std::strcmp(name, "pair2_array2") != 0) Print{p}(name, x);
  }, *v);
  std::fprintf(stderr, "%s     nalloc:                     %u\n", p, v->nalloc);
  const std::size_t beams = std::min<std::size_t>(v->beam_number, kReson7k3MaxBeamEntries);
  for (std::size_t b = 0; b < beams; ++b) {
    const auto &s = v->beamdata[b];
    // Each beam has its own limit, since sets may have been grown by different records. Two bytes
    // a value make nalloc / 2 entries.
    const std::size_t samples = std::min<std::size_t>(v->decimated_samples, s.nalloc / 2);
    // The angle goes through uint16_t before it is widened, so it prints as its raw 16 bits: a
    // stored -1 shows as 65535.
    for (std::size_t j = 0; j < samples; ++j)
      std::fprintf(stderr,
                   "%s     beam[%d] sample[%d] angle:%u magnitude:%u coherence:%u cross_power:%u quality_factor:%u "
                   "reserved:%u\n",
                   p, static_cast<int>(b), static_cast<int>(j), static_cast<unsigned>(static_cast<uint16_t>(s.angle[j])),
                   s.magnitude[j], s.coherence[j], s.cross_power[j], s.quality_factor[j], s.reserved[j]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_VernierProcessingDataFiltered(int verbose, const unsigned char *buffer, void *store_ptr,
                                                  int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.VernierProcessingDataFiltered;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        filtered_fields(Decode{c}, v);
        // Held in a local at full width until it has passed the limit.
        const uint32_t count = c.get<uint32_t>();
        filtered_fields2(Decode{c}, v);
        // Checking before the cast below matters: a count of 65537 would be cut to 1 by uint16_t
        // and look valid. The limit also keeps the index inside the sounding table, which is not
        // grown here.
        if (count > kReson7k3MaxBeams || !c.fits(count, 16)) return Body::Bad;
        v.number_soundings = static_cast<uint16_t>(count);
        for (uint32_t i = 0; i < count; ++i) {
          auto &e = v.sounding[i];
          c >> e.first_value >> e.second_value >> e.third_value >> e.fourth_value;
        }
        return Body::Ok;
      },
      error);
  // When the count is refused, the member still holds the number from an earlier record, so it is
  // cleared here.
  if (status != QZ_SUCCESS) {
    v.number_soundings = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_VernierProcessingDataFiltered(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_VernierProcessingDataFiltered(int, int *, unsigned char **, void *, int *size, int *error) try {
  return not_written(size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_VernierProcessingDataFiltered(int verbose,
                                                       const qzsys_reson7k3_VernierProcessingDataFiltered *v,
                                                       int *error) try {
  const char *func = "qzsys_reson7k3_print_VernierProcessingDataFiltered";
  const char *p = print_open(verbose, func, v, v->header);
  // Two walks with the count between them keep the printout in record order.
  filtered_fields(Print{p}, *v);
  Print{p}("number_soundings", v->number_soundings);
  filtered_fields2(Print{p}, *v);
  const std::size_t n = std::min<std::size_t>(v->number_soundings, kReson7k3MaxBeams);
  for (std::size_t i = 0; i < n; ++i) {
    const auto &e = v->sounding[i];
    std::fprintf(stderr, "%s     sounding[%d]:               %f %u %f %f\n", p, static_cast<int>(i), e.first_value,
                 e.second_value, e.third_value, e.fourth_value);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
